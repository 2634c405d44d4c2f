// Zoho records become events and events become Zoho records: call durations both ways, meeting
// ends, all-day days in the user's zone (daylight-saving days included, where a day is not
// 86,400 seconds long), the offsets of written date-times, and records that must be dropped.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::newYork;
using test::noon;
using test::utc;

// The function-local static is built on first use and lives to the end of the program, so
// references and pointers to it in the case tables stay valid.
const Calendar& zohoMappingBerlin() {
    static const Calendar zone = test::berlin();
    return zone;
}

// A fixed mapping time, well apart from the record dates, so a test can tell it from a time read
// out of the record.
const Instant zohoMappingMappedAt = utc(2024, 6, 1, 9);

// The part of an event that the shape table compares. An empty optional around it means the record
// must be dropped, and allDay defaults to false so that timed cases can leave it out.
struct ZohoMappingSpan {
    Instant start;
    Instant end;
    bool allDay = false;
};

TEST(ZohoMappingTest, ReadsStartEndAndAllDayOfEveryRecordShape) {
    const Instant callStart = utc(2024, 5, 1, 14); // 10:00 in New York
    // Calls get their end from the duration: "00:45" is raised to a full minute, and a missing,
    // empty or single-number duration counts as 900 seconds. A duration too large to hold drops
    // the record. Meetings need a readable start with a zone, but a missing, unreadable or earlier
    // end collapses onto the start.
    const struct {
        const char* name;
        std::string_view module;
        const char* record;
        // All-day spans are given as the noon of the first and of the last day, both inclusive. An
        // end at midnight belongs to the day before, so 10 March 00:00-05:00 to 11 March
        // 00:00-04:00, only 23 hours, is the single day 10 March. An end at 23:59:59 on 2 May
        // keeps 2 May as the last day.
        std::optional<ZohoMappingSpan> expected;
    } cases[] = {
        {"call of five and a half minutes", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"05:30"})",
         ZohoMappingSpan{callStart, callStart + 330s}},
        {"short call lasts a minute", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"00:45"})",
         ZohoMappingSpan{callStart, callStart + 60s}},
        {"minutes past an hour", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"120:00"})",
         ZohoMappingSpan{callStart, callStart + 2h}},
        {"one number is no duration", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"7"})",
         ZohoMappingSpan{callStart, callStart + 900s}},
        {"empty duration", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":""})",
         ZohoMappingSpan{callStart, callStart + 900s}},
        {"missing duration", "Calls", R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00"})",
         ZohoMappingSpan{callStart, callStart + 900s}},
        {"two of three pieces are numbers", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"1:xx:30"})",
         ZohoMappingSpan{callStart, callStart + 90s}},
        {"duration too large for any clock", "Calls",
         R"({"id":"1","Call_Start_Time":"2024-05-01T10:00:00-04:00","Call_Duration":"99999999999999999999:00"})",
         std::nullopt},
        {"call without a start", "Calls", R"({"id":"1","Call_Duration":"05:00"})", std::nullopt},
        {"meeting", "Events",
         R"({"id":"2","Start_DateTime":"2024-05-01T10:00:00-04:00","End_DateTime":"2024-05-01T11:30:00-04:00"})",
         ZohoMappingSpan{callStart, callStart + 90min}},
        {"meeting ending before it starts", "Events",
         R"({"id":"2","Start_DateTime":"2024-05-01T10:00:00-04:00","End_DateTime":"2024-05-01T09:00:00-04:00"})",
         ZohoMappingSpan{callStart, callStart}},
        {"meeting without an end", "Events", R"({"id":"2","Start_DateTime":"2024-05-01T10:00:00-04:00"})",
         ZohoMappingSpan{callStart, callStart}},
        {"meeting with an unreadable end", "Events",
         R"({"id":"2","Start_DateTime":"2024-05-01T10:00:00-04:00","End_DateTime":"soon"})",
         ZohoMappingSpan{callStart, callStart}},
        {"meeting start without a zone", "Events", R"({"id":"2","Start_DateTime":"2024-05-01T10:00:00"})",
         std::nullopt},
        {"all day, midnight to midnight across the spring-forward night", "Events",
         R"({"id":"3","All_day":true,"Start_DateTime":"2024-03-10T00:00:00-05:00","End_DateTime":"2024-03-11T00:00:00-04:00"})",
         ZohoMappingSpan{noon(2024, 3, 10), noon(2024, 3, 10), true}},
        {"all day over two days, ending on the last second", "Events",
         R"({"id":"3","All_day":true,"Start_DateTime":"2024-05-01T00:00:00-04:00","End_DateTime":"2024-05-02T23:59:59-04:00"})",
         ZohoMappingSpan{noon(2024, 5, 1), noon(2024, 5, 2), true}},
        {"all day whose end is before its start", "Events",
         R"({"id":"3","All_day":true,"Start_DateTime":"2024-05-01T00:00:00-04:00","End_DateTime":"2024-04-20T00:00:00-04:00"})",
         ZohoMappingSpan{noon(2024, 5, 1), noon(2024, 5, 1), true}},
        {"all-day flag given as text is no flag", "Events",
         R"({"id":"3","All_day":"true","Start_DateTime":"2024-05-01T10:00:00-04:00"})",
         ZohoMappingSpan{callStart, callStart}},
        {"no id", "Events", R"({"Start_DateTime":"2024-05-01T10:00:00-04:00"})", std::nullopt},
        {"null id", "Events", R"({"id":null,"Start_DateTime":"2024-05-01T10:00:00-04:00"})", std::nullopt},
        {"empty id", "Events", R"({"id":"","Start_DateTime":"2024-05-01T10:00:00-04:00"})", std::nullopt},
        {"not an object", "Events", R"(["id","1"])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event =
            ZohoConnector::event(Json::parse(c.record), c.module, newYork(), zohoMappingMappedAt);
        // This must be an ASSERT: it ends the test on a mismatch, so c.expected is known to hold a
        // value when the block below dereferences it.
        ASSERT_EQ(event.has_value(), c.expected.has_value()) << c.name;
        if (event) {
            EXPECT_EQ(event->start, c.expected->start) << c.name;
            EXPECT_EQ(event->end, c.expected->end) << c.name;
            EXPECT_EQ(event->allDay, c.expected->allDay) << c.name;
        }
    }
}

TEST(ZohoMappingTest, FillsTheOtherFieldsFromEachModule) {
    const auto meeting = ZohoConnector::event(Json::parse(R"({
        "id": 4242, "Event_Title": "Review", "Venue": "Room 4", "Description": "Agenda",
        "Start_DateTime": "2024-05-01T10:00:00-04:00", "Modified_Time": "2024-04-30T08:00:00+02:00"})"),
                                              "Events", newYork(), zohoMappingMappedAt);
    ASSERT_TRUE(meeting);
    // The id arrives as a JSON number and must come out as text, since the same field also holds
    // ids that were sent as strings.
    EXPECT_EQ(meeting->externalId, "4242");
    EXPECT_EQ(meeting->subject, "Review");
    EXPECT_EQ(meeting->location, "Room 4");
    EXPECT_EQ(meeting->note, "Agenda");
    EXPECT_EQ(meeting->activityType, "Meeting");
    EXPECT_EQ(meeting->calendarRemoteId, "Events");
    EXPECT_EQ(meeting->eventTZ, "America/New_York");
    // 08:00 at +02:00 is 06:00 UTC. This time comes from the record, while modifiedPC below is the
    // mapping time passed in by the caller.
    EXPECT_EQ(meeting->modifiedHH, utc(2024, 4, 30, 6));
    EXPECT_EQ(meeting->modifiedPC, zohoMappingMappedAt);
    EXPECT_EQ(meeting->alarmMins, -1);
    EXPECT_EQ(meeting->busyStatus, 2);

    // A call takes its title from "Subject" where a meeting uses "Event_Title", and its "Venue" is
    // not read. The unreadable "Modified_Time" costs only that one field; the record itself is
    // kept, unlike one with an unreadable start.
    const auto call = ZohoConnector::event(Json::parse(R"({
        "id": "77", "Subject": "Call back", "Venue": "ignored", "Description": "About the offer",
        "Call_Start_Time": "2024-05-01T10:00:00-04:00", "Modified_Time": "yesterday"})"),
                                           "Calls", newYork(), zohoMappingMappedAt);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->subject, "Call back");
    EXPECT_EQ(call->location, "");
    EXPECT_EQ(call->note, "About the offer");
    EXPECT_EQ(call->activityType, "Call");
    EXPECT_EQ(call->calendarRemoteId, "Calls");
    EXPECT_FALSE(call->modifiedHH);
    EXPECT_FALSE(call->allDay);
}

// The text is split at colons and pieces that are not numbers are skipped, so "::05::30::" is 5 *
// 60 + 30 = 330 seconds and "1:xx:30" is 90. Unless exactly two numbers remain, the result is 900
// seconds, as for "7" and "1:2:3". Signs are accepted: "+1:-30" is 60 - 30 = 30.
TEST(ZohoMappingTest, CallDurationKeepsExactlyTwoWholeNumbers) {
    const struct {
        const char* text;
        // Empty only when the number cannot be held, which is distinct from the 900-second
        // default. "00:45" stays 45 seconds here, so the one-minute minimum seen on mapped calls
        // is applied by event(), not by callDuration().
        std::optional<std::chrono::seconds> expected;
    } cases[] = {
        {"05:30", 330s},
        {"00:45", 45s},
        {"65:30", 3930s},
        {"::05::30::", 330s},
        {"1:xx:30", 90s},
        {"7", 900s},
        {"", 900s},
        {"1:2:3", 900s},
        {"a:b", 900s},
        {"+1:-30", 30s},
        {"99999999999999999999:00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZohoConnector::callDuration(c.text), c.expected) << c.text;
    }
}

// Sets a location even for events written as calls, so the exact comparison of records also shows
// that a call carries no "Venue".
CalendarEvent zohoMappingTimed(Instant start, Instant end) {
    CalendarEvent event("Review", start, end, false);
    event.note = "Agenda";
    event.location = "Room 4";
    return event;
}

// Takes the first and last day inclusively, so a one-day event passes the same noon twice.
CalendarEvent zohoMappingAllDay(Instant first, Instant last) {
    CalendarEvent event("Offsite", first, last, true);
    event.note = "Agenda";
    event.location = "Lake";
    return event;
}

// Each expected record is the complete JSON object, so a surplus or missing key fails as surely as
// a wrong value. The order of the keys does not matter.
TEST(ZohoMappingTest, WritesTheRecordOfEachModule) {
    // The same instant is written with the offset of the zone passed in: 10:00+02:00 for Berlin,
    // 04:00-04:00 for New York, and 08:00Z for UTC, where "Z" replaces a numeric offset.
    const Instant start = utc(2024, 6, 10, 8); // 10:00 in Berlin
    const struct {
        const char* name;
        CalendarEvent event;
        std::string_view module;
        const Calendar& zone;
        // Call minutes are not carried into hours, so 65 minutes 30 seconds is "65:30", the form
        // callDuration() reads back as 3930 seconds. An end before the start gives "00:00" rather
        // than a negative duration, and fractions of a second are cut off, so 750 ms past 10:00 is
        // still 10:00:00.
        Json expected;
    } cases[] = {
        {"call of 65 minutes 30",
         zohoMappingTimed(start, start + 65min + 30s),
         "Calls",
         zohoMappingBerlin(),
         {{"Subject", "Review"},
          {"Description", "Agenda"},
          {"Call_Start_Time", "2024-06-10T10:00:00+02:00"},
          {"Call_Duration", "65:30"},
          {"Call_Type", "Outbound"}}},
        {"call ending before it starts",
         zohoMappingTimed(start, start - 1min),
         "Calls",
         zohoMappingBerlin(),
         {{"Subject", "Review"},
          {"Description", "Agenda"},
          {"Call_Start_Time", "2024-06-10T10:00:00+02:00"},
          {"Call_Duration", "00:00"},
          {"Call_Type", "Outbound"}}},
        {"meeting, fractions dropped",
         zohoMappingTimed(start + 750ms, start + 1h),
         "Events",
         newYork(),
         {{"Event_Title", "Review"},
          {"Description", "Agenda"},
          {"Venue", "Room 4"},
          {"All_day", false},
          {"Start_DateTime", "2024-06-10T04:00:00-04:00"},
          {"End_DateTime", "2024-06-10T05:00:00-04:00"}}},
        {"meeting in a zone without offset",
         zohoMappingTimed(start, start + 1h),
         "Events",
         Calendar::utc(),
         {{"Event_Title", "Review"},
          {"Description", "Agenda"},
          {"Venue", "Room 4"},
          {"All_day", false},
          {"Start_DateTime", "2024-06-10T08:00:00Z"},
          {"End_DateTime", "2024-06-10T09:00:00Z"}}},
        {"one-day all-day event in summer time",
         zohoMappingAllDay(noon(2024, 6, 10), noon(2024, 6, 10)),
         "Events",
         zohoMappingBerlin(),
         {{"Event_Title", "Offsite"},
          {"Description", "Agenda"},
          {"Venue", "Lake"},
          {"All_day", true},
          {"Start_DateTime", "2024-06-10T00:00:00+02:00"},
          {"End_DateTime", "2024-06-10T23:59:59+02:00"}}},
        {"all-day event on the 23-hour day",
         zohoMappingAllDay(noon(2024, 3, 31), noon(2024, 3, 31)),
         "Events",
         zohoMappingBerlin(),
         {{"Event_Title", "Offsite"},
          {"Description", "Agenda"},
          {"Venue", "Lake"},
          {"All_day", true},
          {"Start_DateTime", "2024-03-31T00:00:00+01:00"},
          {"End_DateTime", "2024-03-31T23:59:59+02:00"}}},
        {"all-day event over the 25-hour day",
         zohoMappingAllDay(noon(2024, 10, 26), noon(2024, 10, 27)),
         "Events",
         zohoMappingBerlin(),
         {{"Event_Title", "Offsite"},
          {"Description", "Agenda"},
          {"Venue", "Lake"},
          {"All_day", true},
          {"Start_DateTime", "2024-10-26T00:00:00+02:00"},
          {"End_DateTime", "2024-10-27T23:59:59+01:00"}}},
    };
    // All-day records run from midnight of the first day to 23:59:59 of the last, each with the
    // offset in force at that moment. On 31 March in Berlin that is +01:00 and then +02:00; adding
    // 86,399 seconds to midnight would instead end at 00:59:59 on 1 April. On 27 October the same
    // sum would stop an hour early, at 22:59:59.
    for (const auto& c : cases) {
        EXPECT_EQ(ZohoConnector::record(c.event, c.module, c.zone), c.expected) << c.name;
    }
}

TEST(ZohoMappingTest, OnlyTheExactCallsCalendarIsTheCallsModule) {
    CalendarEvent event;
    // An event with no calendar set falls back to meetings, and so does the lower-case name below,
    // because the match is case-sensitive.
    EXPECT_EQ(ZohoConnector::moduleOf(event), "Events");
    event.calendarRemoteId = "calls";
    EXPECT_EQ(ZohoConnector::moduleOf(event), "Events");
    event.calendarRemoteId = "Calls";
    EXPECT_EQ(ZohoConnector::moduleOf(event), "Calls");
}

// What the push writes for an all-day event, the pull reads back as the same days, in zones
// east and west of UTC and across both daylight-saving changes.
TEST(ZohoMappingTest, AllDayDaysSurviveTheRoundTrip) {
    // 10 March and 3 November are New York's short and long days, 31 March is Berlin's short one,
    // and 26 to 28 October encloses Berlin's long one. The last pair crosses the year's end.
    const std::pair<Instant, Instant> days[] = {
        {noon(2024, 6, 10), noon(2024, 6, 10)}, {noon(2024, 3, 10), noon(2024, 3, 10)},
        {noon(2024, 3, 31), noon(2024, 3, 31)}, {noon(2024, 10, 26), noon(2024, 10, 28)},
        {noon(2024, 11, 3), noon(2024, 11, 3)}, {noon(2024, 12, 31), noon(2025, 1, 1)},
    };
    // Both zones run through all the spans, so each clock change is also tried in a zone where
    // that day has its usual length.
    for (const Calendar* zone : {&newYork(), &zohoMappingBerlin()}) {
        for (const auto& [first, last] : days) {
            Json written = ZohoConnector::record(zohoMappingAllDay(first, last), "Events", *zone);
            // record() writes no id, and event() drops a record without one, so the id has to be
            // added before reading back.
            written["id"] = "9";
            // Reading must use the zone that was written with: midnight on 10 June in Berlin is
            // still 18:00 on 9 June in New York, which would shift the days.
            const auto read = ZohoConnector::event(written, "Events", *zone, zohoMappingMappedAt);
            ASSERT_TRUE(read);
            EXPECT_TRUE(read->allDay);
            EXPECT_EQ(read->start, first) << zone->zoneId() << " " << written.dump();
            EXPECT_EQ(read->end, last) << zone->zoneId() << " " << written.dump();
        }
    }
}

} // namespace
} // namespace harbinet

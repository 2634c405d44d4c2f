// Salesforce Event records become events and events become Event records: all-day dates and
// lengths, timed ends, reminders in both directions (minutes before a timed start, minutes
// after local midnight of an all-day event's first day), the busy-status table, the date-time
// forms Salesforce writes, and records that must be dropped.
#include "Support/TestTimes.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::newYork;
using test::noon;
using test::utc;

// Checks the connector's static conversions table by table, without a session or requests: event()
// reads a JSON record, record() writes one, and date(), soqlDate() and busyStatus() convert single
// values. The zone passed in is New York, four or five hours behind UTC, so mixing up local and
// UTC days shows as a wrong instant or date. All-day events run from noon of the first day to noon
// of the last. The round-trip test near the end ties both directions together. This instant is the
// reading time handed to event().
const Instant salesforceMappingMappedAt = utc(2024, 6, 1, 9);

// Nothing comes back for a record that must be dropped. A typo in a table's JSON can't pass for
// that, because parse throws on it.
std::optional<CalendarEvent> salesforceMappingMap(const std::string& record) {
    return SalesforceConnector::event(Json::parse(record), newYork(), salesforceMappingMappedAt);
}

// For an all-day event the end is noon of its last day, so a single day has equal start and end;
// for a timed event it is the moment the event ends.
struct Span {
    Instant start;
    Instant end;
    bool allDay = false;
};

// All-day lengths count days of 1440 minutes: 4320 is three days, so 10 March ends on the 12th.
// That first day has only 23 hours in New York, so adding hours would miss noon. Without a usable
// ActivityDate or a true flag the record is read as timed: 1440 minutes then means start plus 24
// hours. An end before the start is pulled up to the start, while a length of 1e15 minutes drops
// the record.
TEST(SalesforceMappingTest, ReadsAllDayAndTimedRecords) {
    const Instant ten = utc(2024, 5, 1, 14); // 10:00 in New York
    const struct {
        const char* name;
        const char* record;
        std::optional<Span> expected;
    } cases[] = {
        {"three all-day days",
         R"({"Id":"a","IsAllDayEvent":true,"ActivityDate":"2024-03-10","DurationInMinutes":4320})",
         Span{noon(2024, 3, 10), noon(2024, 3, 12), true}},
        {"one all-day day",
         R"({"Id":"a","IsAllDayEvent":true,"ActivityDate":"2024-03-10","DurationInMinutes":1440})",
         Span{noon(2024, 3, 10), noon(2024, 3, 10), true}},
        {"all day without a length", R"({"Id":"a","IsAllDayEvent":true,"ActivityDate":"2024-03-10"})",
         Span{noon(2024, 3, 10), noon(2024, 3, 10), true}},
        {"all-day length as a whole decimal",
         R"({"Id":"a","IsAllDayEvent":true,"ActivityDate":"2024-03-10","DurationInMinutes":2880.0})",
         Span{noon(2024, 3, 10), noon(2024, 3, 11), true}},
        {"all day without a date falls back to its start",
         R"({"Id":"a","IsAllDayEvent":true,"StartDateTime":"2024-05-01T14:00:00.000+0000","DurationInMinutes":1440})",
         Span{ten, ten + 24h}},
        {"all-day flag as text is no flag",
         R"({"Id":"a","IsAllDayEvent":"true","ActivityDate":"2024-03-10","StartDateTime":"2024-05-01T14:00:00Z"})",
         Span{ten, ten + 1h}},
        {"timed with an end",
         R"({"Id":"a","StartDateTime":"2024-05-01T14:00:00.000+0000","EndDateTime":"2024-05-01T15:30:00.000+0000"})",
         Span{ten, ten + 90min}},
        {"timed without end or length lasts an hour",
         R"({"Id":"a","StartDateTime":"2024-05-01T10:00:00-04:00"})", Span{ten, ten + 1h}},
        {"timed with a length", R"({"Id":"a","StartDateTime":"2024-05-01T14:00:00Z","DurationInMinutes":45})",
         Span{ten, ten + 45min}},
        {"timed ending before it starts",
         R"({"Id":"a","StartDateTime":"2024-05-01T14:00:00Z","EndDateTime":"2024-05-01T13:00:00Z"})",
         Span{ten, ten}},
        {"a start that is no text", R"({"Id":"a","StartDateTime":1714572000000})", std::nullopt},
        {"no start at all", R"({"Id":"a","Subject":"Floating"})", std::nullopt},
        {"a length past any calendar",
         R"({"Id":"a","StartDateTime":"2024-05-01T14:00:00Z","DurationInMinutes":1e15})", std::nullopt},
        {"a numeric id", R"({"Id":42,"StartDateTime":"2024-05-01T14:00:00Z"})", std::nullopt},
        {"an empty id", R"({"Id":"","StartDateTime":"2024-05-01T14:00:00Z"})", std::nullopt},
        {"no id", R"({"StartDateTime":"2024-05-01T14:00:00Z"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = salesforceMappingMap(c.record);
        // Stops the test on a mismatch, because the checks below read both the event and the
        // expected span, which must exist together.
        ASSERT_EQ(event.has_value(), c.expected.has_value()) << c.name;
        if (event) {
            EXPECT_EQ(event->start, c.expected->start) << c.name;
            EXPECT_EQ(event->end, c.expected->end) << c.name;
            EXPECT_EQ(event->allDay, c.expected->allDay) << c.name;
            // A timed event takes the name of the zone passed in, whatever offset its text
            // carried; an all-day event keeps the zone empty.
            EXPECT_EQ(event->eventTZ, c.expected->allDay ? "" : "America/New_York") << c.name;
        }
    }
}

TEST(SalesforceMappingTest, FillsTheOtherFields) {
    const auto event = salesforceMappingMap(R"({
        "Id": "00U1", "Subject": "Pipeline review", "Location": "HQ", "Description": "Numbers",
        "IsPrivate": true, "ShowAs": "OutOfOffice", "Type": "Meeting",
        "StartDateTime": "2024-05-01T14:00:00Z", "LastModifiedDate": "2024-04-30T08:15:00.000+0000"})");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->externalId, "00U1");
    EXPECT_EQ(event->subject, "Pipeline review");
    EXPECT_EQ(event->location, "HQ");
    EXPECT_EQ(event->note, "Numbers");
    EXPECT_TRUE(event->isPrivate);
    EXPECT_EQ(event->busyStatus, 3);
    EXPECT_EQ(event->activityType, "Meeting");
    // Not read from the record: every event here belongs to the one fixed calendar, whose id is
    // "Event".
    EXPECT_EQ(event->calendarRemoteId, "Event");
    // The two stamps have different sources: modifiedHH is the record's LastModifiedDate,
    // modifiedPC the reading time passed in.
    EXPECT_EQ(event->modifiedHH, utc(2024, 4, 30, 8, 15));
    EXPECT_EQ(event->modifiedPC, salesforceMappingMappedAt);
    // -1 means no alarm, which is different from 0, an alarm at the start.
    EXPECT_EQ(event->alarmMins, -1);

    // Values without an entry of their own, here "Tentative" and the empty text, read as 2, the
    // same as "Busy".
    const std::pair<const char*, int> showAs[] = {
        {"Free", 0}, {"Busy", 2}, {"OutOfOffice", 3}, {"Tentative", 2}, {"", 2}};
    for (const auto& [value, status] : showAs) {
        EXPECT_EQ(SalesforceConnector::busyStatus(value), status) << value;
    }
}

TEST(SalesforceMappingTest, ReadsRemindersAsAlarmMinutes) {
    // Timed: 14:00:00 less 13:45:30 is 14.5 minutes, cut to 14, and a reminder after the start
    // gives 0, not a negative number that could look like "none". All-day: 1 May begins at 04:00
    // UTC in New York, so 12:00 UTC is 480 minutes in, and a reminder on the evening before is
    // raised to 0.
    const struct {
        const char* name;
        const char* record;
        int alarmMins;
    } cases[] = {
        {"a quarter before a timed start",
         R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":true,"ReminderDateTime":"2024-05-01T13:45:00Z"})",
         15},
        {"part minutes are cut off",
         R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":true,"ReminderDateTime":"2024-05-01T13:45:30Z"})",
         14},
        {"a reminder after the start",
         R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":true,"ReminderDateTime":"2024-05-01T14:05:00Z"})",
         0},
        {"reminder switched off",
         R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":false,"ReminderDateTime":"2024-05-01T13:45:00Z"})",
         -1},
        {"no reminder time", R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":true})", -1},
        {"an unreadable reminder time",
         R"({"StartDateTime":"2024-05-01T14:00:00Z","IsReminderSet":true,"ReminderDateTime":"soon"})", -1},
        {"08:00 local on an all-day event's day",
         R"({"IsAllDayEvent":true,"ActivityDate":"2024-05-01","IsReminderSet":true,"ReminderDateTime":"2024-05-01T12:00:00.000+0000"})",
         480},
        {"the day before an all-day event",
         R"({"IsAllDayEvent":true,"ActivityDate":"2024-05-01","IsReminderSet":true,"ReminderDateTime":"2024-04-30T20:00:00Z"})",
         0},
    };
    for (const auto& c : cases) {
        Json record = Json::parse(c.record);
        record["Id"] = "00U1";
        const auto event = SalesforceConnector::event(record, newYork(), salesforceMappingMappedAt);
        ASSERT_TRUE(event) << c.name;
        EXPECT_EQ(event->alarmMins, c.alarmMins) << c.name;
    }
}

TEST(SalesforceMappingTest, ReadsTheDateTimeFormsOfItsAnswers) {
    // The offset is required and must be complete: a time without one is not guessed to be UTC or
    // local, "+00" lacks its minutes, and a date alone is no date-time. The readable rows name the
    // same instant, for example 10:00 at -0400 and 16:00 at +02:00 are both 14:00 UTC.
    const struct {
        const char* text;
        std::optional<Instant> expected;
    } cases[] = {
        {"2024-05-01T14:00:00.000+0000", utc(2024, 5, 1, 14)},
        {"2024-05-01T10:00:00-0400", utc(2024, 5, 1, 14)},
        {"2024-05-01T14:00:00Z", utc(2024, 5, 1, 14)},
        {"2024-05-01T16:00:00.000+02:00", utc(2024, 5, 1, 14)},
        {"2024-05-01T14:00:00+00", std::nullopt},
        {"2024-05-01+0000", std::nullopt},
        {"2024-05-01T14:00:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SalesforceConnector::date(c.text), c.expected) << c.text;
    }
}

// The start carries 750 ms that the record can't hold, so each expected text below also shows that
// the fraction is cut off.
CalendarEvent salesforceMappingTimed(int alarmMins, int busyStatus = 2) {
    CalendarEvent event("Pipeline review", utc(2024, 5, 1, 14) + 750ms, utc(2024, 5, 1, 15), false);
    event.location = "HQ";
    event.note = "Numbers";
    event.alarmMins = alarmMins;
    event.busyStatus = busyStatus;
    return event;
}

// Both instants are noons of the days meant. Location and note stay unset and must be written as
// empty texts, not left out.
CalendarEvent salesforceMappingAllDay(Instant first, Instant last, int alarmMins) {
    CalendarEvent event("Offsite", first, last, true);
    event.isPrivate = true;
    event.alarmMins = alarmMins;
    return event;
}

TEST(SalesforceMappingTest, WritesTheEventRecord) {
    const Json common = {{"Subject", "Pipeline review"},
                         {"Location", "HQ"},
                         {"Description", "Numbers"},
                         {"IsPrivate", false},
                         {"IsAllDayEvent", false}};
    // Timed records carry StartDateTime and EndDateTime and no ActivityDate or DurationInMinutes.
    // The whole object is compared, so an extra key fails a case just as a missing one does.
    const auto timedRecord = [&](const char* showAs, bool reminder) {
        Json record = common;
        record["ShowAs"] = showAs;
        record["IsReminderSet"] = reminder;
        record["StartDateTime"] = "2024-05-01T14:00:00Z";
        record["EndDateTime"] = "2024-05-01T15:00:00Z";
        return record;
    };
    // ReminderDateTime is there only when IsReminderSet is true. The record comes in by value, so
    // the caller's base stays unchanged.
    const auto withReminder = [](Json record, const char* at) {
        record["ReminderDateTime"] = at;
        return record;
    };
    const Json allDayBase = {{"Subject", "Offsite"}, {"Location", ""},        {"Description", ""},
                             {"IsPrivate", true},    {"IsAllDayEvent", true}, {"ShowAs", "Busy"}};
    // The length counts first and last day: 15 to 17 January is 3 × 1440 = 4320. An end before the
    // start still writes one day, 1440.
    const auto allDayRecord = [&](const char* day, int minutes, bool reminder) {
        Json record = allDayBase;
        record["IsReminderSet"] = reminder;
        record["ActivityDate"] = day;
        record["DurationInMinutes"] = minutes;
        return record;
    };
    // Statuses 1 and 4 are written as "Busy" and so would be read back as 2. In the last row, 15
    // January begins at 05:00 UTC, and 480 minutes later is 13:00 UTC.
    const struct {
        const char* name;
        CalendarEvent event;
        Json expected;
    } cases[] = {
        {"no alarm", salesforceMappingTimed(-1), timedRecord("Busy", false)},
        {"alarm at the start", salesforceMappingTimed(0),
         withReminder(timedRecord("Busy", true), "2024-05-01T14:00:00Z")},
        {"alarm a quarter before", salesforceMappingTimed(15),
         withReminder(timedRecord("Busy", true), "2024-05-01T13:45:00Z")},
        {"free", salesforceMappingTimed(-1, 0), timedRecord("Free", false)},
        {"tentative has no value of its own", salesforceMappingTimed(-1, 1), timedRecord("Busy", false)},
        {"out of office", salesforceMappingTimed(-1, 3), timedRecord("OutOfOffice", false)},
        {"working elsewhere has no value of its own", salesforceMappingTimed(-1, 4),
         timedRecord("Busy", false)},
        {"one all-day day", salesforceMappingAllDay(noon(2024, 1, 15), noon(2024, 1, 15), -1),
         allDayRecord("2024-01-15", 1440, false)},
        {"three all-day days", salesforceMappingAllDay(noon(2024, 1, 15), noon(2024, 1, 17), -1),
         allDayRecord("2024-01-15", 4320, false)},
        {"all-day end before its start", salesforceMappingAllDay(noon(2024, 1, 15), noon(2024, 1, 14), -1),
         allDayRecord("2024-01-15", 1440, false)},
        {"all-day alarm at 08:00 local, five hours behind UTC",
         salesforceMappingAllDay(noon(2024, 1, 15), noon(2024, 1, 15), 480),
         withReminder(allDayRecord("2024-01-15", 1440, true), "2024-01-15T13:00:00Z")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SalesforceConnector::record(c.event, newYork()), c.expected) << c.name;
    }
}

// What the push writes, the pull reads back: days, lengths and alarms, on daylight-saving days
// too, where the hours after local midnight and the hours on the clock differ.
TEST(SalesforceMappingTest, AlarmsAndDaysSurviveTheRoundTrip) {
    // On 10 March the clock skips an hour, so 480 minutes after midnight is 09:00 on the clock; on
    // 3 November it repeats one, so 1000 minutes after midnight is 15:40, not 16:40. Both
    // directions must count alike or the alarm moves by an hour. The days from 9 to 11 March last
    // 71 hours but must still read back as three.
    const CalendarEvent events[] = {
        salesforceMappingAllDay(noon(2024, 3, 10), noon(2024, 3, 10), 480),
        salesforceMappingAllDay(noon(2024, 3, 9), noon(2024, 3, 11), 0),
        salesforceMappingAllDay(noon(2024, 11, 3), noon(2024, 11, 3), 1000),
        salesforceMappingTimed(15),
        salesforceMappingTimed(0),
        salesforceMappingTimed(-1),
    };
    for (const auto& written : events) {
        Json record = SalesforceConnector::record(written, newYork());
        // record() writes no id, since that isn't part of the event's content, and event() refuses
        // a record without one.
        record["Id"] = "00U1";
        const auto read = SalesforceConnector::event(record, newYork(), salesforceMappingMappedAt);
        ASSERT_TRUE(read) << record.dump();
        EXPECT_EQ(read->allDay, written.allDay) << record.dump();
        // Only the start is floored: the timed events begin 750 ms past the second, while the
        // other instants are whole seconds already.
        EXPECT_EQ(read->start, std::chrono::floor<std::chrono::seconds>(written.start)) << record.dump();
        EXPECT_EQ(read->end, written.end) << record.dump();
        EXPECT_EQ(read->alarmMins, written.alarmMins) << record.dump();
    }
}

TEST(SalesforceMappingTest, SoqlDatesAreUtcWholeSeconds) {
    // The fraction is cut, not rounded: 750 ms would otherwise give 15:00:01.
    EXPECT_EQ(SalesforceConnector::soqlDate(utc(2025, 3, 4, 15) + 750ms), "2025-03-04T15:00:00Z");
    EXPECT_EQ(SalesforceConnector::soqlDate(utc(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59Z");
}

} // namespace
} // namespace harbinet

// HubSpot records read into events (which records are skipped, the meeting and call slots, the
// texts) and events written as HubSpot properties (the date-time form, the call duration).
#include "HubSpotFixture.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using test::utc;

// Passed to the mapping as the current time, a month after the records' own dates, so a field
// filled from it can't be mistaken for a time read from a record. The meeting test below expects
// it in modifiedPC and createDate.
const Instant hubSpotMappingNow = utc(2024, 6, 1, 12);
const Instant start = utc(2024, 5, 1, 10);

// Takes text so that a case can hold any JSON shape, such as an array at the root. Tests that vary
// a single value build the record themselves and call the mapping directly.
std::optional<CalendarEvent> read(const std::string& record, std::string_view type) {
    return HubSpotConnector::event(Json::parse(record), type, hubSpotMappingNow, "Europe/Berlin");
}

// A start needs both a time and a zone, so "2024-05-01" and "2024-05-01T10:00:00" are refused.
// Calls take their start from hs_timestamp, so a record that works as a meeting gives nothing as a
// call. A wrong shape, such as an array in place of the properties, must give an empty result and
// not an exception.
TEST(HubSpotMappingTest, ARecordWithoutIdPropertiesOrStartGivesNoEvent) {
    const struct {
        const char* record;
        const char* type;
    } cases[] = {
        {R"({"properties":{"hs_meeting_start_time":"2024-05-01T10:00:00Z"}})", "meetings"},
        {R"({"id":"","properties":{"hs_meeting_start_time":"2024-05-01T10:00:00Z"}})", "meetings"},
        {R"({"id":null,"properties":{"hs_meeting_start_time":"2024-05-01T10:00:00Z"}})", "meetings"},
        {R"({"id":"1","properties":[]})", "meetings"},
        {R"({"id":"1"})", "meetings"},
        {R"({"id":"1","properties":{}})", "meetings"},
        {R"({"id":"1","properties":{"hs_meeting_start_time":"2024-05-01"}})", "meetings"},
        {R"({"id":"1","properties":{"hs_meeting_start_time":"2024-05-01T10:00:00Z"}})", "calls"},
        {R"({"id":"1","properties":{"hs_timestamp":"2024-05-01T10:00:00"}})", "calls"},
        {"[]", "meetings"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read(c.record, c.type)) << c.record << " as " << c.type;
    }
}

TEST(HubSpotMappingTest, AMeetingTakesEveryFieldItHas) {
    // The id is a JSON number here and must come out as the text "123". In the body, a paragraph
    // boundary and a br tag each become one line break, the entity becomes a plain ampersand, and
    // no line break is left at the end.
    const auto event = read(R"({"id":123,"properties":{
        "hs_meeting_title":"Review","hs_meeting_start_time":"2024-05-01T10:00:00.000Z",
        "hs_meeting_end_time":"2024-05-01T11:30:00.000Z","hs_meeting_location":"Room 4",
        "hs_meeting_body":"<p>Agenda</p><p>Q&amp;A<br>Wrap-up</p>",
        "hs_lastmodifieddate":"2024-05-02T08:00:00.250Z"}})",
                            "meetings");
    ASSERT_TRUE(event);
    CalendarEvent expected;
    expected.subject = "Review";
    expected.note = "Agenda\nQ&A\nWrap-up";
    expected.location = "Room 4";
    expected.start = start;
    expected.end = start + 90min;
    expected.activityType = "Meeting";
    expected.externalId = "123";
    expected.calendarRemoteId = "meetings";
    // The fraction of the second must survive the parsing, because the pull keeps its mark in
    // milliseconds.
    expected.modifiedHH = utc(2024, 5, 2, 8) + 250ms;
    expected.eventTZ = "Europe/Berlin";
    expected.modifiedPC = hubSpotMappingNow;
    expected.createDate = hubSpotMappingNow;
    EXPECT_EQ(*event, expected); // every other field at the record's default
}

// The hour is only for an end that is missing or unreadable. An end that reads well but lies
// before the start is raised to the start: 09:00 against a start of 10:00 gives 10:00, not 11:00.
// An end equal to the start stays, as a meeting of no length.
TEST(HubSpotMappingTest, AMeetingLastsAnHourWithoutAnEndAndNeverEndsBeforeItStarts) {
    const struct {
        const char* end;
        Instant expected;
    } cases[] = {
        {nullptr, start + 1h},
        {"tomorrow", start + 1h},
        {"2024-05-01T09:00:00Z", start},
        {"2024-05-01T10:00:00Z", start},
        {"2024-05-01T10:45:00+00:00", start + 45min},
    };
    for (const auto& c : cases) {
        Json record = {{"id", "1"}, {"properties", {{"hs_meeting_start_time", "2024-05-01T10:00:00Z"}}}};
        if (c.end) {
            record["properties"]["hs_meeting_end_time"] = c.end;
        }
        const auto event = HubSpotConnector::event(record, "meetings", hubSpotMappingNow, "UTC");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->end, c.expected) << (c.end ? c.end : "(none)");
        // The record has no hs_lastmodifieddate, and the field must then stay empty instead of
        // taking the current time.
        EXPECT_FALSE(event->modifiedHH);
    }
}

// The whole text must be a finite number of milliseconds: "1.8e6" is 1,800,000 ms, or 1800 s,
// while a leading space or a trailing "ms" makes it unreadable. Unreadable, negative and infinite
// values all fall back to 900 s, and a short one is raised to it: "120000" is only 120 s. "1e400"
// is too large for a double and counts as unreadable.
TEST(HubSpotMappingTest, ACallLastsItsDurationInMillisecondsButAtLeastFifteenMinutes) {
    const struct {
        Json duration; // null: the property is missing
        std::chrono::seconds expected;
    } cases[] = {
        {nullptr, 900s},     {"", 900s},       {"1800000", 1800s},  {"3600000", 3600s}, {3600000, 3600s},
        {"120000", 900s},    {"1.8e6", 1800s}, {"+1800000", 1800s}, {"-1800000", 900s}, {" 1800000", 900s},
        {"1800000ms", 900s}, {"abc", 900s},    {"inf", 900s},       {"1e400", 900s},
    };
    for (const auto& c : cases) {
        Json record = {{"id", "7"}, {"properties", {{"hs_timestamp", "2024-05-01T10:00:00Z"}}}};
        if (!c.duration.is_null()) {
            record["properties"]["hs_call_duration"] = c.duration;
        }
        const auto event = HubSpotConnector::event(record, "calls", hubSpotMappingNow, "UTC");
        ASSERT_TRUE(event);
        EXPECT_EQ(event->end - event->start, c.expected) << c.duration.dump();
    }
    // A duration far beyond any call still gives an end inside the instant's range.
    const auto huge = HubSpotConnector::event(
        Json{{"id", "7"},
             {"properties", {{"hs_timestamp", "2024-05-01T10:00:00Z"}, {"hs_call_duration", "1e300"}}}},
        "calls", hubSpotMappingNow, "UTC");
    ASSERT_TRUE(huge);
    // "1e300" is finite, so it passes as a number, but it doesn't fit a 64-bit count. It has to be
    // capped before the conversion; an overflow could put the end before the start.
    EXPECT_GT(huge->end, huge->start + 24h * 365 * 50);
}

// An empty title counts as untitled, just like a missing one would. Tags are dropped from the note
// but the text inside them stays.
TEST(HubSpotMappingTest, ACallIsNamedCallWhenUntitledAndItsNoteIsPlainText) {
    const auto event = read(R"({"id":"c1","properties":{"hs_timestamp":"2024-05-01T10:00:00Z",
        "hs_call_title":"","hs_call_body":"Left a message &amp; <b>called back</b>"}})",
                            "calls");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->subject, "Call");
    EXPECT_EQ(event->note, "Left a message & called back");
    EXPECT_EQ(event->activityType, "Call");
    EXPECT_EQ(event->calendarRemoteId, "calls");
    EXPECT_EQ(event->location, "");
}

TEST(HubSpotPropertiesTest, ACallSendsItsFourPropertiesWithTheDurationInMilliseconds) {
    CalendarEvent call("Follow-up", utc(2025, 3, 4, 15) + 750ms, utc(2025, 3, 4, 16, 30) + 750ms, false);
    call.note = "Line 1\nLine 2 <b>as typed</b>";
    call.location = "ignored";
    // The whole object is compared, so an extra key for the location would fail. The time drops
    // its 750 ms, the note goes out without any conversion, and the 90 minutes become the string
    // "5400000".
    EXPECT_EQ(HubSpotConnector::properties(call, "calls"),
              (Json{{"hs_call_title", "Follow-up"},
                    {"hs_call_body", "Line 1\nLine 2 <b>as typed</b>"},
                    {"hs_timestamp", "2025-03-04T15:00:00Z"},
                    {"hs_call_duration", "5400000"}}));

    // Writing doesn't apply the fifteen-minute minimum used for reading: a negative length is sent
    // as "0".
    call.end = call.start - 1min;
    EXPECT_EQ(HubSpotConnector::properties(call, "calls")["hs_call_duration"], "0");
    // The duration keeps milliseconds although the start is sent in whole seconds.
    call.end = call.start + 1500ms;
    EXPECT_EQ(HubSpotConnector::properties(call, "calls")["hs_call_duration"], "1500");
}

// The start goes out under two names, hs_timestamp and hs_meeting_start_time, which must agree.
// Empty texts are sent as empty strings and not left out. The category and the alarm are set to
// show that they add no property.
TEST(HubSpotPropertiesTest, AMeetingSendsItsSixPropertiesEvenWhenEmpty) {
    CalendarEvent meeting("", utc(2025, 3, 4, 12), utc(2025, 3, 5, 12), false);
    meeting.categories = {"Work"};
    meeting.alarmMins = 15;
    EXPECT_EQ(HubSpotConnector::properties(meeting, "meetings"),
              (Json{{"hs_meeting_title", ""},
                    {"hs_meeting_body", ""},
                    {"hs_meeting_location", ""},
                    {"hs_timestamp", "2025-03-04T12:00:00Z"},
                    {"hs_meeting_start_time", "2025-03-04T12:00:00Z"},
                    {"hs_meeting_end_time", "2025-03-05T12:00:00Z"}}));
}

} // namespace
} // namespace harbinet

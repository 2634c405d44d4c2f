// Graph items read as calendars, categories and events: the time parser, the calendar colours,
// the category presets and the event mapping (removals, times, alarms, free/busy, privacy).
#include "Support/TestTimes.h"
#include "Sync/Connectors/Microsoft/GraphMapping.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

using test::utc;

// A removal carries no start, so the mapper falls back to the "now" it is given; a fixed value
// lets the removal tests compare that fallback exactly.
const Instant graphMappingNow = utc(2024, 5, 16, 10);
// The zone handed to the mapper as the user's own. Berlin is two hours ahead of UTC in May, so a
// Graph time wrongly read as local would show: 14:30 would come out as 12:30 UTC.
const Calendar graphMappingBerlin = test::berlin();

// Runs one item, written as JSON text, through the event mapper with the fixed calendar id, zone
// and clock. Malformed JSON throws in the parse, so an empty result means the mapper itself turned
// the item down.
std::optional<RemoteEvent> map(const std::string& item) {
    return graphMapping::remoteEvent(Json::parse(item), "cal-1", graphMappingBerlin, graphMappingNow);
}

TEST(GraphParseUTC, ReadsGraphTimesAsUTC) {
    struct Case {
        const char* text;
        std::optional<Instant> expected;
    };
    // Text without an offset counts as UTC, with or without the trailing Z. The calendar date is
    // checked as well as the shape: 29 February 2024 is read because 2024 is a leap year, while 30
    // February and hour 24 give no value instead of rolling over to the next day.
    const Case cases[] = {
        {"2024-05-02T14:30:00.0000000", utc(2024, 5, 2, 14, 30)},
        {"2024-05-02T14:30:00Z", utc(2024, 5, 2, 14, 30)},
        {"2024-05-02T14:30:59.999Z", utc(2024, 5, 2, 14, 30, 59)}, // the fraction is dropped, not rounded
        {"2024-02-29T00:00:00", utc(2024, 2, 29)},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        {"2024-02-30T00:00:00", std::nullopt},
        {"2024-05-02", std::nullopt},
        {"2024-05-02T24:00:00", std::nullopt},
        {"2024-05-02T14:30:00+02:00", std::nullopt}, // only UTC is asked for, so only UTC is read
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphMapping::parseUTC(c.text), c.expected) << c.text;
    }
}

// Comparing optionals lets one table hold both mapped and rejected items. In the expected values
// the colour is followed by the read-only flag and then the default flag; read-only is the reverse
// of canEdit, and an item without canEdit counts as writable.
TEST(GraphCalendarItem, TakesColourNameAccessAndDefault) {
    struct Case {
        const char* item;
        std::optional<RemoteCalendar> expected;
    };
    // A non-empty hexColor wins over the named colour and gets full opacity, so #123456 becomes
    // 0xFF123456. An empty one gives way to the name. With neither, or with a colour that is not
    // text, the calendar takes 0xFF4A90D9; a colour that is given but not recognised leaves the
    // value empty. A missing name becomes "Calendar", whereas a missing or empty id rejects the
    // item.
    const Case cases[] = {
        {R"({"id":"a","name":"Work","hexColor":"#123456","color":"lightTeal","canEdit":true,"isDefaultCalendar":true})",
         RemoteCalendar{"a", "Work", 0xFF123456, false, true}},
        {R"({"id":"b","name":"Team","hexColor":"","color":"lightTeal"})",
         RemoteCalendar{"b", "Team", 0xFF6DD4D0, false, false}},
        {R"({"id":"c","name":"Home"})", RemoteCalendar{"c", "Home", 0xFF4A90D9, false, false}},
        {R"({"id":"d","name":"Odd","color":"ultraViolet"})",
         RemoteCalendar{"d", "Odd", std::nullopt, false, false}},
        {R"({"id":"e","canEdit":false,"color":7})", RemoteCalendar{"e", "Calendar", 0xFF4A90D9, true, false}},
        {R"({"id":"f","hexColor":"not a colour"})",
         RemoteCalendar{"f", "Calendar", std::nullopt, false, false}},
        {R"({"name":"no id"})", std::nullopt},
        {R"({"id":""})", std::nullopt},
        {R"("not an object")", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphMapping::calendar(Json::parse(c.item)), c.expected) << c.item;
    }
}

TEST(GraphCategoryItem, PresetNumbersPickTheColour) {
    struct Case {
        const char* item;
        std::optional<Category> expected;
    };
    // The colour and the number are settled separately. preset30 has no colour in the table and
    // falls back to BFBFBF, yet keeps its 30; a negative, absent or "none" preset takes the same
    // grey with number 0. Number 0 alone therefore does not tell red from no preset. A category
    // without a textual displayName is rejected.
    const Case cases[] = {
        {R"({"displayName":"Blue","color":"preset7"})", Category{0, "Blue", "9DB7E8", 7}},
        {R"({"displayName":"Red","color":"preset0"})", Category{0, "Red", "E7A1A2", 0}},
        {R"({"displayName":"Plum","color":"preset24"})", Category{0, "Plum", "93446B", 24}},
        {R"({"displayName":"None","color":"none"})", Category{0, "None", "BFBFBF", 0}},
        {R"({"displayName":"Far","color":"preset30"})", Category{0, "Far", "BFBFBF", 30}},
        {R"({"displayName":"Negative","color":"preset-1"})", Category{0, "Negative", "BFBFBF", 0}},
        {R"({"displayName":"Signed","color":"preset+3"})", Category{0, "Signed", "FCFA90", 3}},
        {R"({"displayName":"Twice","color":"presetpreset2"})", Category{0, "Twice", "F7DD8F", 2}},
        {R"({"displayName":"Blank"})", Category{0, "Blank", "BFBFBF", 0}},
        {R"({"color":"preset1"})", std::nullopt},
        {R"({"displayName":5,"color":"preset1"})", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphMapping::category(Json::parse(c.item)), c.expected) << c.item;
    }
}

TEST(GraphEventItem, RemovalsAndCancellationsAreDeletionsOfTheirOwnIds) {
    // An item marked @removed needs nothing but its id: the mapper must return a deletion here
    // before it looks for a start, or the missing start would get the removal dropped.
    const auto removed = map(R"({"id":"gone","@removed":{"reason":"deleted"}})");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->deleted);
    EXPECT_EQ(removed->event.externalId, "gone");
    EXPECT_EQ(removed->event.calendarRemoteId, "cal-1");
    EXPECT_EQ(removed->event.subject, "");
    EXPECT_EQ(removed->event.start, graphMappingNow);
    // With no parent and no cancelled instance set, the deletion addresses the record stored under
    // this very id, not an exception within a series.
    EXPECT_FALSE(removed->parentExternalId);
    EXPECT_FALSE(removed->cancelledInstance);

    // A cancelled item still carries its full data, including a start on 2 May. Subject and
    // modification time are taken over, the latter without its fraction, so 08:00:00.123 is read
    // as 08:00:00.
    const auto cancelled = map(R"({"id":"occ","isCancelled":true,"subject":"Standup",
        "lastModifiedDateTime":"2024-05-01T08:00:00.123Z",
        "start":{"dateTime":"2024-05-02T09:00:00.0000000"},"end":{"dateTime":"2024-05-02T09:15:00.0000000"}})");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->deleted);
    EXPECT_EQ(cancelled->event.subject, "Standup");
    EXPECT_EQ(cancelled->modified, utc(2024, 5, 1, 8));
    EXPECT_EQ(cancelled->event.start, graphMappingNow); // nothing past the removal is read
}

// Outside removals, an event needs a non-empty id and a readable start. A start given as plain
// text instead of an object, or an item that is an array, must yield no event and must not throw.
TEST(GraphEventItem, ItemsWithoutIdOrStartAreLeftOut) {
    for (const char* item : {
             R"({"subject":"no id","start":{"dateTime":"2024-05-02T09:00:00"}})",
             R"({"id":"","start":{"dateTime":"2024-05-02T09:00:00"}})",
             R"({"id":"x"})",
             R"({"id":"x","start":{"dateTime":"soon"}})",
             R"({"id":"x","start":"2024-05-02T09:00:00"})",
             R"([1,2])",
         }) {
        EXPECT_FALSE(map(item)) << item;
    }
}

TEST(GraphEventItem, MapsEveryReadField) {
    // The timeZone beside each dateTime is deliberately at odds with the expected result: 14:30
    // stays 14:30 UTC, where applying Pacific time would give 21:30. It does not set the event's
    // zone either, which falls back to the user's Berlin because the item has no
    // originalStartTimeZone.
    const auto change = map(R"({
        "id":"ev-1","subject":"Planning","bodyPreview":"preview",
        "body":{"contentType":"text","content":"\n  Agenda: budget \r\n"},
        "location":{"displayName":" Room 4 "},
        "start":{"dateTime":"2024-05-02T14:30:00.0000000","timeZone":"Pacific Standard Time"},
        "end":{"dateTime":"2024-05-02T15:30:00.0000000","timeZone":"Pacific Standard Time"},
        "isReminderOn":true,"reminderMinutesBeforeStart":10,"showAs":"oof","sensitivity":"private",
        "categories":["Blue","Red"],"seriesMasterId":"master-1","@odata.etag":"W/\"abc\"",
        "lastModifiedDateTime":"2024-05-01T08:00:00Z","type":"occurrence","recurrence":{"pattern":{}}})");
    ASSERT_TRUE(change);
    EXPECT_FALSE(change->deleted);
    EXPECT_EQ(change->modified, utc(2024, 5, 1, 8));
    const CalendarEvent& e = change->event;
    EXPECT_EQ(e.externalId, "ev-1");
    EXPECT_EQ(e.calendarRemoteId, "cal-1");
    EXPECT_EQ(e.subject, "Planning");
    // The note loses its surrounding blanks and line breaks, while the location below keeps its
    // spaces.
    EXPECT_EQ(e.note, "Agenda: budget");
    EXPECT_EQ(e.location, " Room 4 ");
    EXPECT_EQ(e.start, utc(2024, 5, 2, 14, 30));
    EXPECT_EQ(e.end, utc(2024, 5, 2, 15, 30));
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(e.eventTZ, "Europe/Berlin");
    EXPECT_EQ(e.alarmMins, 10);
    EXPECT_EQ(e.busyStatus, 3);
    EXPECT_TRUE(e.isPrivate);
    EXPECT_EQ(e.categories, (std::vector<std::string>{"Blue", "Red"}));
    EXPECT_EQ(e.seriesId, "master-1");
    EXPECT_EQ(e.etag, "W/\"abc\"");
    // The item has a recurrence member, but the mapped event gets no rule: Graph's occurrences
    // arrive as items of their own, and a rule on one would repeat it again locally.
    EXPECT_EQ(e.rrule, "");
    EXPECT_EQ(e.sourceId, "local");
    EXPECT_FALSE(e.autoid);
    EXPECT_FALSE(e.colorInt);
}

TEST(GraphEventItem, TimesAlarmsStatusAndPrivacy) {
    // The defaults are what a plain timed item maps to, so a row names only what differs.
    // Designated initialisers must follow the order of declaration, so a new member has to be
    // placed with that in mind.
    struct Case {
        const char* name;
        const char* extra; // members added to an item with id, start and end
        const char* start;
        // Null leaves the end member out of the item altogether.
        const char* end;
        Instant expectedStart;
        Instant expectedEnd;
        bool allDay = false;
        // -1 means no alarm. A reminder that is on but has no numeric minutes takes 15. For
        // all-day events the stored value is 1440 minus Graph's minutes before midnight: 1080
        // gives 360, 1440 gives 0, and the default 15 gives 1425.
        int alarm = -1;
        // Free maps to 0, working elsewhere to 4, and a missing or unknown showAs to 2.
        int busy = 2;
        // Only the exact lower-case "private" sets this; "Private" and "confidential" do not.
        bool isPrivate = false;
        // The trimmed body content, even when empty; bodyPreview steps in only if content is
        // missing.
        std::string note = "";
    };
    // All-day events are kept at noon UTC of their first and last day. Graph's end is the midnight
    // after the last day, so 2 May to 5 May ends on 4 May at noon, and a missing end means a
    // single day. An isAllDay that is not a boolean leaves the event timed, and an end before the
    // start is raised to the start.
    const Case cases[] = {
        {.name = "one all-day day",
         .extra = R"("isAllDay":true)",
         .start = "2024-05-02T00:00:00.0000000",
         .end = "2024-05-03T00:00:00.0000000",
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 2, 12),
         .allDay = true},
        {.name = "all-day without end",
         .extra = R"("isAllDay":true)",
         .start = "2024-05-02T00:00:00",
         .end = nullptr,
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 2, 12),
         .allDay = true},
        {.name = "three all-day days",
         .extra = R"("isAllDay":true)",
         .start = "2024-05-02T00:00:00",
         .end = "2024-05-05T00:00:00",
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 4, 12),
         .allDay = true},
        {.name = "end before start",
         .extra = R"("isAllDay":"yes")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T09:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 10)},
        {.name = "reminder without minutes",
         .extra = R"("isReminderOn":true)",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .alarm = 15},
        {.name = "all-day reminder without minutes",
         .extra = R"("isAllDay":true,"isReminderOn":true)",
         .start = "2024-05-02T00:00:00",
         .end = "2024-05-03T00:00:00",
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 2, 12),
         .allDay = true,
         .alarm = 1425},
        {.name = "all-day reminder 18 hours before",
         .extra = R"("isAllDay":true,"isReminderOn":true,"reminderMinutesBeforeStart":1080)",
         .start = "2024-05-02T00:00:00",
         .end = "2024-05-03T00:00:00",
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 2, 12),
         .allDay = true,
         .alarm = 360},
        {.name = "all-day reminder a day before",
         .extra = R"("isAllDay":true,"isReminderOn":true,"reminderMinutesBeforeStart":1440)",
         .start = "2024-05-02T00:00:00",
         .end = "2024-05-03T00:00:00",
         .expectedStart = utc(2024, 5, 2, 12),
         .expectedEnd = utc(2024, 5, 2, 12),
         .allDay = true,
         .alarm = 0},
        {.name = "reminder off",
         .extra = R"("isReminderOn":false,"reminderMinutesBeforeStart":30)",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11)},
        {.name = "minutes as text",
         .extra = R"("isReminderOn":true,"reminderMinutesBeforeStart":"30")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .alarm = 15},
        {.name = "free",
         .extra = R"("showAs":"free")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .busy = 0},
        {.name = "working elsewhere",
         .extra = R"("showAs":"workingElsewhere")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .busy = 4},
        {.name = "unknown free/busy",
         .extra = R"("showAs":"unknown")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11)},
        {.name = "sensitivity in other case",
         .extra = R"("sensitivity":"Private")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11)},
        {.name = "confidential",
         .extra = R"("sensitivity":"confidential")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11)},
        {.name = "private",
         .extra = R"("sensitivity":"private")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .isPrivate = true},
        {.name = "preview when content is missing",
         .extra = R"("body":{"contentType":"text"},"bodyPreview":" short ")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11),
         .note = "short"},
        {.name = "empty content wins over preview",
         .extra = R"("body":{"content":""},"bodyPreview":"short")",
         .start = "2024-05-02T10:00:00",
         .end = "2024-05-02T11:00:00",
         .expectedStart = utc(2024, 5, 2, 10),
         .expectedEnd = utc(2024, 5, 2, 11)},
    };
    for (const auto& c : cases) {
        // The extra text is a bare member list, so it gets its braces here; id, start and end are
        // then set on the parsed object.
        Json item = Json::parse(std::string("{") + c.extra + "}");
        item["id"] = "x";
        item["start"] = {{"dateTime", c.start}};
        // The check also keeps a null pointer from being turned into a JSON string.
        if (c.end != nullptr) {
            item["end"] = {{"dateTime", c.end}};
        }
        const auto change = graphMapping::remoteEvent(item, "cal-1", graphMappingBerlin, graphMappingNow);
        // Stops the whole test on an empty result, since the lines below dereference it.
        ASSERT_TRUE(change) << c.name;
        const CalendarEvent& e = change->event;
        EXPECT_EQ(e.start, c.expectedStart) << c.name;
        EXPECT_EQ(e.end, c.expectedEnd) << c.name;
        EXPECT_EQ(e.allDay, c.allDay) << c.name;
        // An all-day event belongs to a date rather than to a zone, so its zone stays empty.
        EXPECT_EQ(e.eventTZ, c.allDay ? "" : "Europe/Berlin") << c.name;
        EXPECT_EQ(e.alarmMins, c.alarm) << c.name;
        EXPECT_EQ(e.busyStatus, c.busy) << c.name;
        EXPECT_EQ(e.isPrivate, c.isPrivate) << c.name;
        EXPECT_EQ(e.note, c.note) << c.name;
    }
}

// Both items share a master but must keep their own ids: stored under the master's id, the second
// week would overwrite the first. The series is linked through seriesId alone, with no parent and
// no rule.
TEST(GraphEventItem, OccurrencesOfOneSeriesStaySeparateRecords) {
    const auto first =
        map(R"({"id":"occ-1","seriesMasterId":"m","start":{"dateTime":"2024-05-07T09:00:00"}})");
    const auto second =
        map(R"({"id":"occ-2","seriesMasterId":"m","start":{"dateTime":"2024-05-14T09:00:00"}})");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->event.externalId, "occ-1");
    EXPECT_EQ(second->event.externalId, "occ-2");
    EXPECT_EQ(first->event.seriesId, "m");
    EXPECT_EQ(second->event.seriesId, "m");
    EXPECT_TRUE(first->event.rrule.empty() && second->event.rrule.empty());
    EXPECT_FALSE(first->parentExternalId || second->parentExternalId);
}

} // namespace
} // namespace harbinet

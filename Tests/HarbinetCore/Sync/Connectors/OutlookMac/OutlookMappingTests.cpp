// Outlook rows, props and recurrence patterns to and from stored events and RRULE text, in a
// user zone of UTC+1 so local and UTC days differ.
#include "Support/TestTimes.h"
#include "Sync/Connectors/OutlookMac/OutlookMapping.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

// Built on the first call and kept for the whole run, so the reference stays valid. The zone has
// no daylight saving, so one hour separates local time and UTC in every case, in March as in
// December.
const Calendar& outlookMappingUser() {
    static const Calendar zone = *Calendar::named("Etc/GMT-1"); // UTC+1 (POSIX signs are inverted)
    return zone;
}

// Thursday 16 May 2024, 10:00 local.
const Instant reference = utc(2024, 5, 16, 9);
// The time handed to the mapping for createDate and modifiedPC. It differs from the dates in the
// rows, so a field filled from the wrong one shows up.
const Instant outlookMappingNow = utc(2024, 5, 20, 12);

// Maps a row that is expected to give an event. If it gives none, the row is reported and a
// default event is returned, so the caller's checks run on without dereferencing an empty
// optional.
CalendarEvent outlookMappingMapped(Json row) {
    auto e = outlookMapping::event(row, outlookMappingUser(), outlookMappingNow);
    EXPECT_TRUE(e) << row.dump();
    return e.value_or(CalendarEvent());
}

// ---- Dates -------------------------------------------------------------------------------------

TEST(OutlookDateTest, WrittenInUTCWithMillisecondsAndReadWithOrWithoutAFraction) {
    EXPECT_EQ(outlookMapping::dateText(utc(2024, 3, 15, 8, 30)), "2024-03-15T08:30:00.000Z");
    // The fraction is written with three digits even when it is zero, and milliseconds are kept,
    // not rounded away.
    EXPECT_EQ(outlookMapping::dateText(utc(2024, 3, 15, 8, 30) + 250ms), "2024-03-15T08:30:00.250Z");

    // Seconds and an offset are required, and a dot needs at least one digit after it. The
    // fraction is read as a decimal, so .5 is 500 ms and not 5 ms. Offsets are taken off to reach
    // UTC: 09:30+01:00 and 03:30-05:00 are both 08:30. A day that doesn't exist, such as 30
    // February, and a trailing space are refused, so the whole text has to match.
    const std::pair<const char*, std::optional<Instant>> cases[] = {
        {"2024-03-15T08:30:00.000Z", utc(2024, 3, 15, 8, 30)},
        {"2024-03-15T08:30:00Z", utc(2024, 3, 15, 8, 30)},
        {"2024-03-15T08:30:00.5Z", utc(2024, 3, 15, 8, 30) + 500ms},
        {"2024-03-15T09:30:00+01:00", utc(2024, 3, 15, 8, 30)},
        {"2024-03-15T03:30:00.000-05:00", utc(2024, 3, 15, 8, 30)},
        {"2024-03-15", std::nullopt},
        {"2024-03-15T08:30Z", std::nullopt},
        {"2024-03-15T08:30:00", std::nullopt}, // no offset
        {"2024-02-30T08:30:00Z", std::nullopt},
        {"2024-03-15T08:30:00.Z", std::nullopt},
        {"2024-03-15T08:30:00Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(outlookMapping::parseDate(text), expected) << text;
    }
}

// ---- Rows to events ----------------------------------------------------------------------------

TEST(OutlookEventTest, RowWithoutIdOrReadableStartGivesNoEvent) {
    // Both fields must be text of the right form: a numeric id or a numeric time is not converted,
    // and a start with only a date is not enough. A row that is not an object gives no event
    // instead of throwing.
    const Json rows[] = {
        {{"startTime", "2024-03-15T08:30:00Z"}},
        {{"id", 7}, {"startTime", "2024-03-15T08:30:00Z"}},
        {{"id", "A"}},
        {{"id", "A"}, {"startTime", "2024-03-15"}},
        {{"id", "A"}, {"startTime", 1710491400}},
        Json::array(),
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(outlookMapping::event(row, outlookMappingUser(), outlookMappingNow)) << row.dump();
    }
}

TEST(OutlookEventTest, TimedRowFillsTheEventAndDefaults) {
    const auto e = outlookMappingMapped({{"id", "OL-1"},
                                         {"startTime", "2024-03-15T08:30:00Z"},
                                         {"endTime", "2024-03-15T09:30:00.000Z"},
                                         {"subject", "Review"},
                                         {"calendar", "CAL-A"},
                                         {"location", "Room 4"},
                                         {"plainTextContent", "\r\n Line 1\r\nLine 2\r\n\r\n"},
                                         {"isPrivate", true},
                                         {"categories", {"Work", "Blue"}}});
    EXPECT_EQ(e.externalId, "OL-1");
    EXPECT_EQ(e.subject, "Review");
    EXPECT_EQ(e.start, utc(2024, 3, 15, 8, 30));
    EXPECT_EQ(e.end, utc(2024, 3, 15, 9, 30));
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(e.calendarRemoteId, "CAL-A");
    EXPECT_EQ(e.location, "Room 4");
    // Line ends become a single \n, and blank lines and spaces around the note are trimmed, while
    // the break between the two lines stays.
    EXPECT_EQ(e.note, "Line 1\nLine 2");
    EXPECT_TRUE(e.isPrivate);
    EXPECT_EQ(e.categories, (std::vector<std::string>{"Work", "Blue"}));
    // A timed event takes the user's zone for both the event and its rule; an all-day event gets
    // other values, as tested below.
    EXPECT_EQ(e.eventTZ, "Etc/GMT-1");
    EXPECT_EQ(e.rruleTZ, "Etc/GMT-1");
    // The row says nothing about a reminder or about free and busy time, so these are the
    // defaults: -1 for no alarm and 2 for busy.
    EXPECT_EQ(e.alarmMins, -1);
    EXPECT_EQ(e.busyStatus, 2);
    EXPECT_EQ(e.rrule, "");
    // The mapping leaves the autoid, etag and series empty, since the row carries nothing to fill
    // them from.
    EXPECT_FALSE(e.autoid);
    EXPECT_FALSE(e.etag);
    EXPECT_FALSE(e.seriesId);
    EXPECT_EQ(e.sourceId, "local");
    EXPECT_EQ(e.createDate, outlookMappingNow);
    EXPECT_EQ(e.modifiedPC, outlookMappingNow);
}

TEST(OutlookEventTest, MissingOrEarlierEndIsTheStartAndOddCategoriesAreDropped) {
    // The end of 07:00 lies before the start of 08:30 and is raised to it, so an event never gets
    // a negative length here.
    auto e = outlookMappingMapped(
        {{"id", "A"}, {"startTime", "2024-03-15T08:30:00Z"}, {"endTime", "2024-03-15T07:00:00Z"}});
    EXPECT_EQ(e.end, e.start);
    // An unreadable end counts as a missing one. One category that is not text drops the whole
    // list, so "A" is lost together with the 3.
    e = outlookMappingMapped(
        {{"id", "A"}, {"startTime", "2024-03-15T08:30:00Z"}, {"endTime", "soon"}, {"categories", {"A", 3}}});
    EXPECT_EQ(e.end, e.start);
    EXPECT_TRUE(e.categories.empty());
    EXPECT_EQ(e.calendarRemoteId, std::nullopt);
}

TEST(OutlookEventTest, AllDayRowsBecomeTheirLocalDaysAtNoonUTC) {
    struct Case {
        const char* start;
        const char* end;
        DayKey first, last;
    };
    // Outlook's end is the midnight after the last day. 15 March 23:00 UTC is 16 March 00:00
    // local, so the last day is the 15th; 17 March 23:00 UTC gives the 17th in the same way. In
    // the third case the end equals the start, and the last day is held at the first instead of
    // falling back to the 14th.
    const Case cases[] = {
        {"2024-03-14T23:00:00.000Z", "2024-03-15T23:00:00.000Z", DayKey{20240315}, DayKey{20240315}},
        {"2024-03-14T23:00:00.000Z", "2024-03-17T23:00:00.000Z", DayKey{20240315}, DayKey{20240317}},
        {"2024-03-14T23:00:00.000Z", "2024-03-14T23:00:00.000Z", DayKey{20240315}, DayKey{20240315}},
    };
    for (const auto& c : cases) {
        const auto e = outlookMappingMapped(
            {{"id", "A"}, {"startTime", c.start}, {"endTime", c.end}, {"allDayFlag", true}});
        EXPECT_TRUE(e.allDay);
        EXPECT_EQ(e.start, c.first.noonUTC()) << c.end;
        EXPECT_EQ(e.end, c.last.noonUTC()) << c.end;
        // The start lies at noon UTC, so the rule is worked out in UTC, where that instant falls
        // on the intended day. No event zone is stored.
        EXPECT_EQ(e.rruleTZ, "UTC");
        EXPECT_EQ(e.eventTZ, "");
    }
}

TEST(OutlookEventTest, RemindersBecomeAlarmMinutes) {
    struct Case {
        bool allDay;
        Json hasReminder;
        Json reminderTime;
        int expected;
    };
    // A timed event takes the minutes as they are, with 15 when they are missing or not an
    // integer. An all-day event stores the minute of the day at which the reminder fires, counted
    // back from midnight: 15 before gives 1440 - 15 = 1425, and 1080 gives 360. Reminders of 1440
    // and 2880 land on midnight again and give 0, and -30 is half an hour after midnight. Without
    // a hasReminder that is really true the result is -1, whatever the minutes say.
    const Case cases[] = {
        {false, true, nullptr, 15}, {false, true, 30, 30},    {false, true, "30", 15}, // not an integer
        {true, true, 15, 1425},     {true, true, 1080, 360},  {true, true, 0, 0},
        {true, true, 1440, 0},      {true, true, 2880, 0},    {true, true, -30, 30},
        {false, false, 30, -1},     {false, nullptr, 30, -1}, {false, "true", 30, -1},
    };
    for (const auto& c : cases) {
        // The start is a local midnight, so the same row serves the timed and the all-day cases.
        Json row{{"id", "A"},
                 {"startTime", "2024-03-14T23:00:00Z"},
                 {"endTime", "2024-03-15T23:00:00Z"},
                 {"allDayFlag", c.allDay}};
        // A null in the table means the key is left out of the row, not sent as null.
        if (!c.hasReminder.is_null()) {
            row["hasReminder"] = c.hasReminder;
        }
        if (!c.reminderTime.is_null()) {
            row["reminderTime"] = c.reminderTime;
        }
        EXPECT_EQ(outlookMappingMapped(row).alarmMins, c.expected) << row.dump();
    }
}

TEST(OutlookEventTest, FreeBusyTextBecomesBusyStatusExactly) {
    // The texts map to 0 to 3. An unknown text, a number or a missing key falls back to 2, and so
    // does "Busy" with a capital, which is not one of the exact texts.
    const std::pair<Json, int> cases[] = {{"free", 0}, {"tentative", 1}, {"busy", 2}, {"out of office", 3},
                                          {"Busy", 2}, {"elsewhere", 2}, {3, 2},      {nullptr, 2}};
    for (const auto& [status, expected] : cases) {
        Json row{{"id", "A"}, {"startTime", "2024-03-15T08:30:00Z"}};
        if (!status.is_null()) {
            row["freeBusyStatus"] = status;
        }
        EXPECT_EQ(outlookMappingMapped(row).busyStatus, expected) << status.dump();
    }
}

TEST(OutlookEventTest, RecurrenceIsReadOnlyFromARecurringRowWithAnObject) {
    // The pattern names no weekday, so a rule read from it has to take the day from the start of
    // the row.
    const Json weekly{{"recurrenceType", "weekly"}};
    EXPECT_EQ(
        outlookMappingMapped({{"id", "A"}, {"startTime", "2024-05-16T09:00:00Z"}, {"isRecurring", true}})
            .rrule,
        "");
    // With the flag false the recurrence object is ignored, though it could be read.
    EXPECT_EQ(outlookMappingMapped({{"id", "A"},
                                    {"startTime", "2024-05-16T09:00:00Z"},
                                    {"isRecurring", false},
                                    {"recurrence", weekly}})
                  .rrule,
              "");
    EXPECT_EQ(outlookMappingMapped({{"id", "A"},
                                    {"startTime", "2024-05-16T09:00:00Z"},
                                    {"isRecurring", true},
                                    {"recurrence", weekly}})
                  .rrule,
              "FREQ=WEEKLY;BYDAY=TH");
    // An all-day event on Thursday 16 May starts at 23:00 UTC on Wednesday: its local day counts.
    EXPECT_EQ(outlookMappingMapped({{"id", "A"},
                                    {"startTime", "2024-05-15T23:00:00Z"},
                                    {"endTime", "2024-05-16T23:00:00Z"},
                                    {"allDayFlag", true},
                                    {"isRecurring", true},
                                    {"recurrence", weekly}})
                  .rrule,
              "FREQ=WEEKLY;BYDAY=TH");
}

// ---- Recurrence objects to rules ---------------------------------------------------------------

TEST(OutlookRecurrenceTest, PatternsBecomeRules) {
    // What the object lacks comes from the reference day: Thursday, day 16, month 5. A weekday
    // counts only when it is a real true, so monday false with friday "true" selects nothing and
    // TH is used. A missing ordinal is 1, although the 16th is the third Thursday. Ordinals are
    // held to 1 to 5, and 5 means the last: 9 gives -1TH and -3 gives 1TH. One weekday carries the
    // ordinal as a prefix, several need BYSETPOS. An empty object reads as relative yearly.
    const std::pair<Json, const char*> cases[] = {
        {{{"recurrenceType", "weekly"},
          {"occurrenceInterval", 2},
          {"daysOfWeek", {{"monday", true}, {"wednesday", true}}}},
         "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE"},
        {{{"recurrenceType", "weekly"}, {"daysOfWeek", {{"monday", false}, {"friday", "true"}}}},
         "FREQ=WEEKLY;BYDAY=TH"},
        {{{"recurrenceType", "relative monthly"}, {"ordinal", 5}, {"daysOfWeek", {{"friday", true}}}},
         "FREQ=MONTHLY;BYDAY=-1FR"},
        {{{"recurrenceType", "relative monthly"},
          {"ordinal", 2},
          {"daysOfWeek", {{"monday", true}, {"tuesday", true}}}},
         "FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=2"},
        {{{"recurrenceType", "absolute monthly"}}, "FREQ=MONTHLY;BYMONTHDAY=16"},
        {{{"recurrenceType", "absolute monthly"}, {"dayOfMonth", 0}}, "FREQ=MONTHLY;BYMONTHDAY=16"},
        {{{"recurrenceType", "absolute yearly"},
          {"dayOfMonth", 15},
          {"monthNumber", 3},
          {"endType", "end numbered type"},
          {"endData", 10}},
         "FREQ=YEARLY;COUNT=10;BYMONTHDAY=15;BYMONTH=3"},
        {{{"recurrenceType", "relative yearly"},
          {"ordinal", 1},
          {"daysOfWeek", {{"sunday", true}}},
          {"monthNumber", 3}},
         "FREQ=YEARLY;BYDAY=1SU;BYMONTH=3"},
        {Json::object(), "FREQ=YEARLY;BYDAY=1TH;BYMONTH=5"},
        {{{"recurrenceType", "relative monthly"}, {"ordinal", 9}}, "FREQ=MONTHLY;BYDAY=-1TH"},
        {{{"recurrenceType", "relative monthly"}, {"ordinal", -3}}, "FREQ=MONTHLY;BYDAY=1TH"},
        {{{"recurrenceType", "relative monthly"}, {"ordinal", 3}}, "FREQ=MONTHLY;BYDAY=3TH"},
        {{{"recurrenceType", "daily"},
          {"occurrenceInterval", 3},
          {"endType", "end date type"},
          {"endData", "2024-12-30T23:00:00.000Z"}},
         "FREQ=DAILY;INTERVAL=3;UNTIL=20241231"},
        {{{"recurrenceType", "daily"},
          {"occurrenceInterval", 1},
          {"endType", "end numbered type"},
          {"endData", "+7"}},
         "FREQ=DAILY;COUNT=7"},
        {{{"recurrenceType", "daily"}, {"endType", "end numbered type"}, {"endData", 0}}, "FREQ=DAILY"},
        {{{"recurrenceType", "daily"}, {"endType", "end numbered type"}, {"endData", "7 times"}},
         "FREQ=DAILY"},
        {{{"recurrenceType", "daily"}, {"endType", "end date type"}, {"endData", "New Year"}}, "FREQ=DAILY"},
        {{{"recurrenceType", "daily"}, {"endType", "no end type"}, {"endData", 10}}, "FREQ=DAILY"},
    };
    // The end needs both a known type and readable data. The date 2024-12-30T23:00Z is local
    // midnight of the 31st, so UNTIL is 20241231. A count may be text, and "+7" reads as 7, but 0,
    // "7 times" and "New Year" leave the rule without an end, as does the type for no end even
    // when data is present.
    for (const auto& [object, expected] : cases) {
        EXPECT_EQ(outlookMapping::rrule(object, reference, outlookMappingUser()), expected) << object.dump();
    }
}

// ---- Rules to recurrence objects ---------------------------------------------------------------

Json days(std::initializer_list<const char*> selected) {
    // Every known day name is set to false first, because the record lists unselected days too and
    // the objects are compared whole.
    Json result = Json::object();
    for (auto name : outlookMapping::dayNames) {
        result[std::string(name)] = false;
    }
    for (auto name : selected) {
        // A name that is not in dayNames would add a key here instead of failing, and the
        // comparison would then report a mismatch.
        result[name] = true;
    }
    return result;
}

TEST(OutlookRecurrenceTest, RulesBecomePatterns) {
    // The record is compared in full. It fills ordinal, day and month even for a weekly rule that
    // doesn't use them, with 1 and the values of the reference day, and has no endData when the
    // rule doesn't end.
    const Json weekly{{"recurrenceType", "weekly"},
                      {"occurrenceInterval", 2},
                      {"daysOfWeek", days({"monday", "wednesday"})},
                      {"ordinal", 1},
                      {"dayOfMonth", 16},
                      {"monthNumber", 5},
                      {"startDate", "2024-05-15T23:00:00.000Z"}, // local midnight of the reference day
                      {"endType", "no end type"}};
    EXPECT_EQ(outlookMapping::record("FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE", reference, outlookMappingUser()),
              weekly);

    // Each case lists only the keys it is about.
    const std::pair<const char*, Json> cases[] = {
        {"FREQ=WEEKLY", {{"recurrenceType", "weekly"}, {"daysOfWeek", days({"thursday"})}}},
        {"FREQ=MONTHLY;BYDAY=-1FR",
         {{"recurrenceType", "relative monthly"}, {"ordinal", 5}, {"daysOfWeek", days({"friday"})}}},
        {"FREQ=MONTHLY;BYDAY=MO,TU;BYSETPOS=2", {{"recurrenceType", "relative monthly"}, {"ordinal", 2}}},
        {"FREQ=MONTHLY;BYDAY=5MO", {{"ordinal", 4}}},
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=-2", {{"ordinal", 5}}},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", {{"recurrenceType", "absolute monthly"}, {"dayOfMonth", 16}}},
        {"FREQ=YEARLY;COUNT=10;BYMONTHDAY=15;BYMONTH=3;UNTIL=20250101",
         {{"recurrenceType", "absolute yearly"},
          {"dayOfMonth", 15},
          {"monthNumber", 3},
          {"endType", "end numbered type"},
          {"endData", 10}}},
        {"FREQ=YEARLY;BYDAY=1SU;BYMONTH=3", {{"recurrenceType", "relative yearly"}, {"ordinal", 1}}},
        {"FREQ=DAILY;UNTIL=20241231",
         {{"recurrenceType", "daily"},
          {"endType", "end date type"},
          {"endData", "2024-12-30T23:00:00.000Z"}}},
        {"RRULE:FREQ=DAILY;INTERVAL=4", {{"occurrenceInterval", 4}, {"endType", "no end type"}}},
    };
    // Going back, -1 becomes ordinal 5, and so does BYSETPOS=-2, while 5MO is held to 4, since 5
    // would mean the last Monday. A negative BYMONTHDAY falls back to the reference day, 16. When
    // a rule has both COUNT and UNTIL, the count wins. UNTIL=20241231 is sent as that day's local
    // midnight, 23:00 UTC on the 30th. A leading RRULE: is accepted.
    for (const auto& [text, expected] : cases) {
        const auto object = outlookMapping::record(text, reference, outlookMappingUser());
        // The record is dereferenced below, so an empty one has to end the test here.
        ASSERT_TRUE(object) << text;
        for (const auto& [key, value] : expected.items()) {
            // A key missing from the record reads as null and shows up as a mismatch instead of
            // throwing.
            EXPECT_EQ(object->value(key, Json()), value) << text << " " << key;
        }
    }
    // An hourly rule and an empty one have no Outlook pattern; the props then carry a null
    // recurrence.
    EXPECT_FALSE(outlookMapping::record("FREQ=HOURLY", reference, outlookMappingUser()));
    EXPECT_FALSE(outlookMapping::record("", reference, outlookMappingUser()));
}

// ---- Events to props ---------------------------------------------------------------------------

TEST(OutlookPropsTest, TimedEventSendsTwelveKeys) {
    CalendarEvent e("Review", utc(2024, 3, 15, 8, 30) + 250ms, utc(2024, 3, 15, 9, 30), false);
    e.location = "Room 4";
    e.note = "Line 1\nLine 2";
    e.alarmMins = 30;
    e.busyStatus = 1;
    e.isPrivate = true;
    e.categories = {"Work", "Blue"};
    e.rrule = "FREQ=WEEKLY;BYDAY=FR";
    e.colorInt = 0xFF00FF00u; // not carried
    e.exceptionDates = {"20240322"};

    const Json props = outlookMapping::props(e, outlookMappingUser());
    // The whole object is compared, so an added key fails as much as a missing one. The exception
    // dates set above have no key of their own, and the start keeps its 250 ms.
    const Json expected{
        {"subject", "Review"},
        {"location", "Room 4"},
        {"plainTextContent", "Line 1\nLine 2"},
        {"allDayFlag", false},
        {"startTime", "2024-03-15T08:30:00.250Z"},
        {"endTime", "2024-03-15T09:30:00.000Z"},
        {"hasReminder", true},
        {"reminderTime", 30},
        {"freeBusyStatus", "tentative"},
        {"isPrivate", true},
        {"categories", {"Work", "Blue"}},
        {"recurrence", *outlookMapping::record("FREQ=WEEKLY;BYDAY=FR", e.start, outlookMappingUser())},
    };
    EXPECT_EQ(props, expected);
}

TEST(OutlookPropsTest, OneDayAllDayEventIsSentFromLocalMidnightToTheNext) {
    CalendarEvent e("Holiday", DayKey{20240315}.noonUTC(), DayKey{20240315}.noonUTC(), true);
    e.rrule = "FREQ=YEARLY";
    const Json props = outlookMapping::props(e, outlookMappingUser());
    EXPECT_EQ(props["startTime"], "2024-03-14T23:00:00.000Z");
    EXPECT_EQ(props["endTime"], "2024-03-15T23:00:00.000Z");
    // The recurrence starts at the same local midnight as the event, not at the stored noon UTC.
    EXPECT_EQ(props["recurrence"]["startDate"], "2024-03-14T23:00:00.000Z");
    // The day is the local one: the start date above reads the 14th in UTC, but the event is on
    // the 15th.
    EXPECT_EQ(props["recurrence"]["dayOfMonth"], 15);
    EXPECT_EQ(props["recurrence"]["monthNumber"], 3);
}

TEST(OutlookPropsTest, AlarmMinutesBecomeReminders) {
    struct Case {
        bool allDay;
        int alarmMins;
        bool hasReminder;
        int reminderTime;
    };
    // Timed alarms pass unchanged. All-day ones are the reverse of the reading side: 1440 - 1425 =
    // 15 and 1440 - 420 = 1020. Both 0 and 1440 mean midnight and send 0, so a reminder of 1080
    // survives a round trip through 360, but whole days, as in 2880, don't. An alarm of -1 sends
    // no reminder, with the minutes still present as 0.
    const Case cases[] = {
        {false, 30, true, 30}, {false, 0, true, 0},   {true, 1425, true, 15}, {true, 420, true, 1020},
        {true, 0, true, 0},    {true, 1440, true, 0}, {false, -1, false, 0},  {true, -1, false, 0},
    };
    for (const auto& c : cases) {
        // Timed and all-day cases share the same times; only the flag decides how the alarm is
        // read.
        CalendarEvent e("E", DayKey{20240315}.noonUTC(), DayKey{20240315}.noonUTC(), c.allDay);
        e.alarmMins = c.alarmMins;
        const Json props = outlookMapping::props(e, outlookMappingUser());
        EXPECT_EQ(props["hasReminder"], c.hasReminder) << c.allDay << " " << c.alarmMins;
        EXPECT_EQ(props["reminderTime"], c.reminderTime) << c.allDay << " " << c.alarmMins;
    }
}

TEST(OutlookPropsTest, BusyStatusIsHeldWithinOutlooksTextsAndUnrepeatableRulesSendNull) {
    // Values outside 0 to 3 are held to the nearest end, so -1 sends "free" and 7 sends "out of
    // office".
    const std::pair<int, const char*> cases[] = {
        {-1, "free"}, {0, "free"}, {2, "busy"}, {3, "out of office"}, {7, "out of office"}};
    for (const auto& [status, text] : cases) {
        CalendarEvent e("E", utc(2024, 3, 15, 8), utc(2024, 3, 15, 9), false);
        e.busyStatus = status;
        EXPECT_EQ(outlookMapping::props(e, outlookMappingUser())["freeBusyStatus"], text) << status;
    }
    for (const char* rule : {"", "FREQ=HOURLY", "garbage"}) {
        CalendarEvent e("E", utc(2024, 3, 15, 8), utc(2024, 3, 15, 9), false);
        e.rrule = rule;
        const Json props = outlookMapping::props(e, outlookMappingUser());
        // The key has to be there with a null value, not be left out. The check also guards the
        // next line, as looking up a missing key in a const object is undefined.
        ASSERT_TRUE(props.contains("recurrence"));
        EXPECT_TRUE(props["recurrence"].is_null()) << rule;
    }
}

} // namespace
} // namespace harbinet

// Guards the editor's rules as tables: opening on an occurrence, loading the repeat and alarm
// controls, when the scope question is asked, what Save and Duplicate hand over, the rule text
// of every repeat choice and end, the time rows in a fixed zone and a daylight-saving zone,
// the overlap warning, activity, calendar choices, categories and the maps address.
#include "Features/Editor/EditorState.h"
#include "Records/TextLimits.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harbinet::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// A zone unknown to the machine is recorded as a failure, and the test goes on in UTC. A fatal
// assertion cannot be used here, because it returns without a value and this function has to
// return one.
Calendar zone(const char* id) {
    const auto calendar = Calendar::named(id);
    EXPECT_TRUE(calendar) << id;
    return calendar.value_or(Calendar::utc());
}

// The parts are wall-clock time in the calendar given, so the same numbers are different instants
// in Berlin and in UTC.
Instant at(const Calendar& c, int y, int mo, int d, int h, int mi = 0, int s = 0) {
    return c.compose({y, mo, d, h, mi, s, 0});
}

// The fixed "now" of every editor opened here, which keeps the results independent of the real
// clock. It is a Sunday, before Berlin's summer time begins on 29 March.
const Instant kNow = DayKey::from(2026, 3, 1).noonUTC();

// No autoid is set, so the editor takes the event for a new one until a test gives it an id.
CalendarEvent timed(Instant start, Instant end) {
    CalendarEvent e;
    e.start = start;
    e.end = end;
    return e;
}

// Both days are included: the end is noon UTC of the last day, not the midnight after it.
CalendarEvent allDay(DayKey first, DayKey last) {
    CalendarEvent e;
    e.allDay = true;
    e.start = first.noonUTC();
    e.end = last.noonUTC();
    return e;
}

// The zone given is the editor's current one, which matters for weekdays, end dates and all-day
// switches. The instance is the start of the occurrence the user clicked; without it the event
// opens at its own start.
EditorState open(const CalendarEvent& e, std::optional<Instant> instance = std::nullopt,
                 const char* zoneId = "Europe/Berlin") {
    return EditorState(e, instance, kNow, zone(zoneId));
}

// ==== Construction and load ====================================================================

TEST(EditorStateOpen, SeriesOpenedOnAnOccurrenceShowsThatOccurrence) {
    const Calendar berlin = zone("Europe/Berlin");
    // Monday 2 March, 90 minutes long. The length is carried over to the occurrence, so
    // Wednesday's draft runs from 10:00 to 11:30.
    CalendarEvent series = timed(at(berlin, 2026, 3, 2, 10), at(berlin, 2026, 3, 2, 11, 30));
    series.autoid = 7;
    series.rrule = "FREQ=WEEKLY;BYDAY=MO,WE";
    const Instant wednesday = at(berlin, 2026, 3, 4, 10);

    const EditorState state = open(series, wednesday);
    EXPECT_EQ(state.draft.start, wednesday);
    EXPECT_EQ(state.draft.end, wednesday + minutes{90});
    // The original keeps the series' own start although the draft has moved, so the two must not
    // be taken for the same times.
    ASSERT_TRUE(state.original);
    EXPECT_EQ(state.original->start, series.start);

    CalendarEvent allDaySeries = allDay(DayKey::from(2026, 3, 2), DayKey::from(2026, 3, 3));
    allDaySeries.autoid = 8;
    allDaySeries.rrule = "FREQ=WEEKLY";
    // The instant passed in is three hours past noon, yet the draft starts at noon UTC of 9 March:
    // an all-day occurrence is brought back to its day. The two-day span is kept, so the end is
    // the 10th.
    const EditorState allDayState = open(allDaySeries, DayKey::from(2026, 3, 9).noonUTC() + hours{3});
    EXPECT_EQ(allDayState.draft.start, DayKey::from(2026, 3, 9).noonUTC());
    EXPECT_EQ(allDayState.draft.end, DayKey::from(2026, 3, 10).noonUTC());

    // Detached occurrences and one-off events stay where they are.
    CalendarEvent detached = series;
    // A parent id marks an occurrence already cut out of its series. Its own start holds even
    // though the copy still has a rule and an instance is passed.
    detached.parentId = 7;
    EXPECT_EQ(open(detached, wednesday).draft.start, series.start);
    CalendarEvent single = series;
    single.rrule.clear();
    EXPECT_EQ(open(single, wednesday).draft.start, series.start);
    // A new event has no original.
    EXPECT_FALSE(open(timed(wednesday, wednesday)).original);
}

// Each row opens the same start with another rule and compares all controls, so a field that a
// rule does not mention must come out at its default and not at a leftover value.
TEST(EditorStateOpen, LoadsTheRepeatControlsFromTheRule) {
    const Calendar berlin = zone("Europe/Berlin");
    // Monday 00:30 in Berlin is still Sunday in UTC: the start's weekday is the user's.
    const Instant mondayEarly = at(berlin, 2026, 3, 2, 0, 30);
    // Without a rule of their own the controls hold the defaults: every 1, the start's weekday,
    // no end, 10 times, no date.
    struct Case {
        // Weekdays are numbered from Sunday as 1, so the default {2} is Monday, the start's
        // weekday in Berlin.
        std::string rule;
        RepeatKind kind = RepeatKind::none;
        int interval = 1;
        std::set<int> weekdays = {2};
        EditorState::EndMode end = EditorState::EndMode::never;
        int count = 10;
        // Empty stands for "no readable end date"; the control is then expected to hold the
        // editor's now.
        std::optional<Instant> until = std::nullopt;
    };
    // COUNT wins when a rule has both ends. A bare UNTIL date means the last second of that day in
    // the current zone, while a UTC stamp is taken as it is. An end that cannot be read counts as
    // no end, and a frequency the controls cannot express becomes custom.
    const std::vector<Case> cases{
        {.rule = ""},
        {.rule = "FREQ=WEEKLY;BYDAY=MO,WE", .kind = RepeatKind::weekly, .weekdays = {2, 4}},
        {.rule = "FREQ=DAILY;COUNT=5",
         .kind = RepeatKind::daily,
         .end = EditorState::EndMode::afterCount,
         .count = 5},
        {.rule = "FREQ=DAILY;COUNT=3;UNTIL=20261231",
         .kind = RepeatKind::daily,
         .end = EditorState::EndMode::afterCount,
         .count = 3},
        {.rule = "FREQ=DAILY;UNTIL=20261231",
         .kind = RepeatKind::daily,
         .end = EditorState::EndMode::onDate,
         .until = at(berlin, 2026, 12, 31, 23, 59, 59)},
        {.rule = "FREQ=DAILY;UNTIL=20261231T120000Z",
         .kind = RepeatKind::daily,
         .end = EditorState::EndMode::onDate,
         .until = at(Calendar::utc(), 2026, 12, 31, 12)},
        {.rule = "FREQ=DAILY;UNTIL=SOON", .kind = RepeatKind::daily},
        {.rule = "FREQ=MONTHLY;INTERVAL=3", .kind = RepeatKind::monthlyByDate, .interval = 3},
        {.rule = "FREQ=MONTHLY;BYDAY=-1FR", .kind = RepeatKind::monthlyByDay, .weekdays = {6}},
        {.rule = "FREQ=HOURLY", .kind = RepeatKind::custom},
    };
    for (const Case& c : cases) {
        // The start is Monday in Berlin but 23:30 on Sunday in UTC, so a weekday worked out in UTC
        // would give {1} and fail here.
        CalendarEvent e = timed(mondayEarly, mondayEarly + hours{1});
        e.rrule = c.rule;
        const EditorState state = open(e);
        EXPECT_EQ(state.repeatKind, c.kind) << c.rule;
        EXPECT_EQ(state.interval, c.interval) << c.rule;
        EXPECT_EQ(state.weekdays, c.weekdays) << c.rule;
        EXPECT_EQ(state.endMode, c.end) << c.rule;
        EXPECT_EQ(state.count, c.count) << c.rule;
        // The rule's text is kept unchanged for every kind, so switching to custom can start from
        // what was stored.
        EXPECT_EQ(state.customRule, c.rule);
        EXPECT_EQ(state.untilDate, c.until.value_or(kNow)) << c.rule;
    }
}

// The control has two special values: -1 is no alarm and -2 is custom, with the minutes held in
// customAlarm. Other values must be in the list for the event's kind.
TEST(EditorStateOpen, LoadsTheAlarmChoice) {
    struct Case {
        bool allDay = false;
        int stored;
        int choice;
        int custom;
    };
    // The lists differ by kind: 420 is in the all-day list but custom for a timed event, and 15 is
    // the other way round. When the stored value is in the list, customAlarm holds its starting
    // value, 20 for timed events and 540 for all-day ones.
    const std::vector<Case> cases{
        {.stored = -1, .choice = -1, .custom = 20},
        {.stored = 0, .choice = 0, .custom = 20},
        {.stored = 15, .choice = 15, .custom = 20},
        {.stored = 1440, .choice = 1440, .custom = 20},
        {.stored = 45, .choice = -2, .custom = 45},
        {.stored = 420, .choice = -2, .custom = 420},
        // "Custom…" of an all-day event starts at a time of day, 9:00.
        {.allDay = true, .stored = 420, .choice = 420, .custom = 540},
        {.allDay = true, .stored = 720, .choice = 720, .custom = 540},
        {.allDay = true, .stored = 15, .choice = -2, .custom = 15},
        {.allDay = true, .stored = -1, .choice = -1, .custom = 540},
        // A negative stored value is no alarm, never the custom marker (which would save 20).
        {.stored = -2, .choice = -1, .custom = 20},
        {.allDay = true, .stored = -7, .choice = -1, .custom = 540},
    };
    for (const Case& c : cases) {
        CalendarEvent e = c.allDay ? allDay(DayKey::from(2026, 3, 2), DayKey::from(2026, 3, 2))
                                   : timed(kNow, kNow + hours{1});
        e.alarmMins = c.stored;
        const EditorState state = open(e);
        EXPECT_EQ(state.alarmChoice, c.choice) << c.allDay << " " << c.stored;
        EXPECT_EQ(state.customAlarm, c.custom) << c.allDay << " " << c.stored;
    }
}

// ==== Scope, save, duplicate ===================================================================

TEST(EditorStateScope, AsksOnlyWhenTheScopeMeansSomething) {
    // Each event below is a copy that differs from this stored one in what ties it to a series: a
    // rule, custom dates, a series id or a parent.
    CalendarEvent single = timed(kNow, kNow + hours{1});
    single.autoid = 1;
    CalendarEvent series = single;
    series.rrule = "FREQ=DAILY";
    CalendarEvent customDates = single;
    customDates.customDates = {"20260305"};
    CalendarEvent outside = single;
    // Has a series id but neither a rule nor a parent, as an occurrence of a series that is kept
    // elsewhere.
    outside.seriesId = "remote-series";
    CalendarEvent detached = single;
    // The parent id is what silences the question: the series id alone, as in the event above,
    // would ask on delete.
    detached.parentId = 9;
    detached.seriesId = "remote-series";
    const CalendarEvent fresh = timed(kNow, kNow + hours{1});

    struct Case {
        const char* name;
        CalendarEvent event;
        // Whether the editor is opened on an occurrence, with kNow as its start.
        bool withOccurrence = false;
        bool saveAsks = false;
        bool deleteAsks = false;
    };
    // Save and delete differ in one row: an outside occurrence opened alone asks before deleting
    // but not before saving. In all other rows the two answers agree.
    const std::vector<Case> cases{
        {.name = "new event", .event = fresh},
        {.name = "single", .event = single, .withOccurrence = true},
        {.name = "series on an occurrence",
         .event = series,
         .withOccurrence = true,
         .saveAsks = true,
         .deleteAsks = true},
        {.name = "custom dates on an occurrence",
         .event = customDates,
         .withOccurrence = true,
         .saveAsks = true,
         .deleteAsks = true},
        // Without an occurrence "This Event" would delete the whole series: no question.
        {.name = "series without an occurrence", .event = series},
        {.name = "outside occurrence, opened on it",
         .event = outside,
         .withOccurrence = true,
         .saveAsks = true,
         .deleteAsks = true},
        {.name = "outside occurrence, opened alone", .event = outside, .deleteAsks = true},
        {.name = "detached occurrence", .event = detached, .withOccurrence = true},
    };
    for (const Case& c : cases) {
        const EditorState state =
            open(c.event, c.withOccurrence ? std::optional<Instant>(kNow) : std::nullopt);
        EXPECT_EQ(state.saveNeedsScopeQuestion(), c.saveAsks) << c.name;
        EXPECT_EQ(state.deleteNeedsScopeQuestion(), c.deleteAsks) << c.name;
    }
}

TEST(EditorStateSave, SubjectDefaultsRuleAndAlarm) {
    struct Case {
        std::string subject;
        std::string activity;
        std::string saved;
    };
    // The subject is used unless it is blank, then the activity type, then "New Event". Blank
    // means spaces and tabs here, so a lone line break counts as text and is saved.
    const std::vector<Case> cases{
        {"   ", "Call", "Call"},    {"   ", "", "New Event"}, {"\t \t", "", "New Event"},
        {"", "Meeting", "Meeting"}, {"\n", "", "\n"}, // line breaks are not trimmed
        {" Lunch ", "", " Lunch "},                   // a subject that is not blank stays untrimmed
    };
    for (const Case& c : cases) {
        CalendarEvent e = timed(kNow, kNow + hours{1});
        e.subject = c.subject;
        e.activityType = c.activity;
        EXPECT_EQ(open(e).eventToSave(EditScope::allEvents).subject, c.saved);
    }

    const Calendar berlin = zone("Europe/Berlin");
    CalendarEvent series = timed(at(berlin, 2026, 3, 2, 10), at(berlin, 2026, 3, 2, 11));
    series.autoid = 3;
    series.rrule = "FREQ=WEEKLY;BYDAY=MO,WE";
    series.alarmMins = 15;
    // Opened on Wednesday of a series that began on Monday, so the two scopes have something to
    // differ about.
    EditorState state = open(series, at(berlin, 2026, 3, 4, 10));
    // The marker -2 must not reach the saved event; it is replaced by customAlarm, 25 minutes. A
    // choice from the list, 60 further down, is saved as its own value and 25 is ignored.
    state.alarmChoice = -2;
    state.customAlarm = 25;
    // An occurrence saved for itself drops the rule, since it would otherwise start a second
    // series; saving the whole series keeps it.
    EXPECT_EQ(state.eventToSave(EditScope::thisEvent).rrule, "");
    EXPECT_EQ(state.eventToSave(EditScope::allEvents).rrule, "FREQ=WEEKLY;BYDAY=MO,WE");
    EXPECT_EQ(state.eventToSave(EditScope::allEvents).alarmMins, 25);
    state.alarmChoice = 60;
    EXPECT_EQ(state.eventToSave(EditScope::allEvents).alarmMins, 60);
    // The subject is empty, and the title still has its quotation marks with nothing between them.
    EXPECT_EQ(state.deleteConfirmationTitle(), "Delete \u201C\u201D?");
}

TEST(EditorStateSave, PastedTextsAreCutToTheLimitsOnAWholeCharacter) {
    CalendarEvent e = timed(kNow, kNow + hours{1});
    // "ü" is two bytes: the subject's limit falls inside the last one kept whole.
    e.subject = "a" + [] {
        // One "a" and 5000 two-byte letters make 10001 bytes. The leading letter puts the end of
        // each "ü" at an odd count, so an even limit falls in the middle of one.
        std::string text;
        for (int i = 0; i < 5000; ++i) {
            text += "\u00FC";
        }
        return text;
    }();
    // Location and note are plain ASCII, one byte a character, so they can be cut exactly at their
    // limits.
    e.location = std::string(2 * 1024 * 1024, 'l');
    e.note = std::string(10 * 1024 * 1024, 'n');
    // The same name forty times: the expected number is the limit itself, so equal names are
    // counted one by one and not merged.
    e.categories = std::vector<std::string>(40, "Work");
    const EditorState state = open(e);
    // Duplicate does not go through eventToSave in this test, so both ways out of the editor are
    // checked for the same limits.
    for (const CalendarEvent& saved : {state.eventToSave(EditScope::allEvents), state.duplicate()}) {
        // One byte below the limit, because half of a letter would not be valid UTF-8. The last
        // two bytes are checked next to show that the final letter is whole.
        EXPECT_EQ(saved.subject.size(), textLimits::subjectBytes - 1);
        EXPECT_EQ(saved.subject.substr(saved.subject.size() - 2), "\u00FC");
        EXPECT_EQ(saved.location.size(), textLimits::locationBytes);
        EXPECT_EQ(saved.note.size(), textLimits::noteBytes);
        EXPECT_EQ(saved.categories.size(), textLimits::categoriesPerEvent);
    }
}

// The copy loses everything that ties it to the stored record or to a server, but stays in the
// same calendar. If an id survived, saving the copy would touch the original event.
TEST(EditorStateSave, DuplicateIsANewEventWithoutIds) {
    const Calendar berlin = zone("Europe/Berlin");
    CalendarEvent stored = timed(at(berlin, 2026, 3, 2, 10), at(berlin, 2026, 3, 2, 11));
    stored.autoid = 4;
    stored.subject = "Standup";
    stored.rrule = "FREQ=DAILY";
    stored.externalId = "ext";
    stored.etag = "e1";
    stored.seriesId = "s";
    stored.sourceId = "g1";
    stored.calendarRemoteId = "work";
    stored.categories = {"Work"};
    stored.alarmMins = 10;
    // Opened on 5 March, the fourth day of the series, so the copy starts there and not on 2
    // March.
    EditorState state = open(stored, at(berlin, 2026, 3, 5, 10));
    state.alarmChoice = 60; // chosen here but not saved: not carried over
    // Repeat controls are carried over even when not saved: the copy's rule is built from them and
    // gains COUNT=4. The alarm is handled differently and comes from the stored value, 10.
    state.endMode = EditorState::EndMode::afterCount;
    state.count = 4;

    const CalendarEvent copy = state.duplicate();
    EXPECT_FALSE(copy.autoid);
    EXPECT_FALSE(copy.externalId);
    EXPECT_FALSE(copy.etag);
    EXPECT_FALSE(copy.parentId);
    EXPECT_FALSE(copy.originalInstanceDate);
    EXPECT_FALSE(copy.seriesId);
    EXPECT_EQ(copy.rrule, "FREQ=DAILY;COUNT=4");
    EXPECT_EQ(copy.alarmMins, 10);
    EXPECT_EQ(copy.start, at(berlin, 2026, 3, 5, 10));
    EXPECT_EQ(copy.sourceId, "g1");
    EXPECT_EQ(copy.calendarRemoteId, std::optional<std::string>("work"));
    EXPECT_EQ(copy.categories, std::vector<std::string>{"Work"});
    EXPECT_EQ(copy.subject, "Standup");
}

// ==== Repeat ===================================================================================

struct RuleCase {
    // Printed when a case fails, since many cases expect similar rules.
    const char* name;
    // The editor's zone. It decides where the day of an end date closes, and it stands in for the
    // event's zone when that is missing or unknown.
    const char* currentZone = "Europe/Berlin";
    CalendarEvent event;
    RepeatKind kind = RepeatKind::none;
    int interval = 1;
    // 6 is Friday, the weekday of both standard dates below, so only the weekly case that differs
    // has to name its own.
    std::set<int> weekdays = {6};
    EditorState::EndMode end = EditorState::EndMode::never;
    int count = 10;
    // The end is given as a day; the loop turns it into an instant in the case's own zone.
    std::optional<DayKey> until = std::nullopt;
    std::string customRule = {};
    // Left empty where no rule may come out: no repeat, and custom text that is empty or invalid.
    std::string expected = {};
};

TEST(EditorStateRule, BuildsTheRuleOfEveryChoiceAndEnd) {
    const Calendar berlin = zone("Europe/Berlin");
    // The 27th is March's fourth and last Friday, and "last" is the form expected, so that months
    // with five Fridays follow the last one. The 13th is plainly the second.
    const CalendarEvent friday27 = timed(at(berlin, 2026, 3, 27, 9), at(berlin, 2026, 3, 27, 10));
    const CalendarEvent friday13 = timed(at(berlin, 2026, 3, 13, 9), at(berlin, 2026, 3, 13, 10));
    // 20:00 UTC on Friday 13 March is already Saturday 14 March in Tokyo, the event's zone.
    CalendarEvent tokyo = timed(at(Calendar::utc(), 2026, 3, 13, 20), at(Calendar::utc(), 2026, 3, 13, 21));
    // The day of the month is read in the event's own zone, which gives 14 here although the
    // editor runs in UTC.
    tokyo.eventTZ = "Asia/Tokyo";
    CalendarEvent unknownZone = tokyo;
    // The same instant with a zone that cannot be found: the day is read in the current zone, UTC,
    // and is 13.
    unknownZone.eventTZ = "Nowhere/Atlantis";
    const CalendarEvent allDayEvent = allDay(DayKey::from(2026, 3, 13), DayKey::from(2026, 3, 13));
    using E = EditorState::EndMode;
    // A timed end is the last second of the chosen day, written in UTC. Etc/GMT-1 is one hour
    // ahead of UTC, so 23:59:59 becomes 22:59:59Z; New York in July is four hours behind, so 4
    // July ends at 03:59:59Z on the 5th. All-day events get the bare date. Custom rules ignore the
    // interval, end and count controls and lose their prefix and an interval of 1.
    const std::vector<RuleCase> cases{
        {.name = "none", .event = friday13, .kind = RepeatKind::none},
        {.name = "weekly every 2 weeks",
         .event = friday13,
         .kind = RepeatKind::weekly,
         .interval = 2,
         .weekdays = {2, 4, 6},
         .expected = "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE,FR"},
        {.name = "weekdays ignore a left-over interval",
         .event = friday13,
         .kind = RepeatKind::weekdays,
         .interval = 5,
         .expected = "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
        {.name = "daily after 10 times",
         .event = friday13,
         .kind = RepeatKind::daily,
         .end = E::afterCount,
         .expected = "FREQ=DAILY;COUNT=10"},
        {.name = "an interval below 1 is 1",
         .event = friday13,
         .kind = RepeatKind::daily,
         .interval = 0,
         .expected = "FREQ=DAILY"},
        {.name = "timed until, fixed zone one hour ahead",
         .currentZone = "Etc/GMT-1",
         .event = friday13,
         .kind = RepeatKind::daily,
         .end = E::onDate,
         .until = DayKey::from(2026, 12, 31),
         .expected = "FREQ=DAILY;UNTIL=20261231T225959Z"},
        {.name = "timed until, summer time in New York",
         .currentZone = "America/New_York",
         .event = friday13,
         .kind = RepeatKind::daily,
         .end = E::onDate,
         .until = DayKey::from(2026, 7, 4),
         .expected = "FREQ=DAILY;UNTIL=20260705T035959Z"},
        {.name = "timed until, winter time in Berlin",
         .event = friday13,
         .kind = RepeatKind::daily,
         .end = E::onDate,
         .until = DayKey::from(2026, 12, 31),
         .expected = "FREQ=DAILY;UNTIL=20261231T225959Z"},
        {.name = "all-day until",
         .currentZone = "America/New_York",
         .event = allDayEvent,
         .kind = RepeatKind::daily,
         .end = E::onDate,
         .until = DayKey::from(2026, 12, 31),
         .expected = "FREQ=DAILY;UNTIL=20261231"},
        {.name = "last Friday",
         .event = friday27,
         .kind = RepeatKind::monthlyByDay,
         .expected = "FREQ=MONTHLY;BYDAY=-1FR"},
        {.name = "second Friday",
         .event = friday13,
         .kind = RepeatKind::monthlyByDay,
         .expected = "FREQ=MONTHLY;BYDAY=2FR"},
        {.name = "monthly by date in the event's zone",
         .currentZone = "UTC",
         .event = tokyo,
         .kind = RepeatKind::monthlyByDate,
         .expected = "FREQ=MONTHLY;BYMONTHDAY=14"},
        {.name = "an unknown event zone falls back to the current one",
         .currentZone = "UTC",
         .event = unknownZone,
         .kind = RepeatKind::monthlyByDate,
         .expected = "FREQ=MONTHLY;BYMONTHDAY=13"},
        {.name = "yearly by date",
         .event = friday13,
         .kind = RepeatKind::yearlyByDate,
         .expected = "FREQ=YEARLY;BYMONTHDAY=13;BYMONTH=3"},
        {.name = "yearly by day every 2 years",
         .event = friday13,
         .kind = RepeatKind::yearlyByDay,
         .interval = 2,
         .expected = "FREQ=YEARLY;INTERVAL=2;BYDAY=2FR;BYMONTH=3"},
        {.name = "custom is normalised",
         .event = friday13,
         .kind = RepeatKind::custom,
         .interval = 3,
         .end = E::afterCount,
         .count = 4,
         .customRule = "RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=TU",
         .expected = "FREQ=WEEKLY;BYDAY=TU"},
        {.name = "custom keeps its own end",
         .event = friday13,
         .kind = RepeatKind::custom,
         .end = E::afterCount,
         .count = 4,
         .customRule = "FREQ=DAILY;COUNT=5",
         .expected = "FREQ=DAILY;COUNT=5"},
        {.name = "invalid custom", .event = friday13, .kind = RepeatKind::custom, .customRule = "nonsense"},
        {.name = "empty custom", .event = friday13, .kind = RepeatKind::custom},
    };
    for (const RuleCase& c : cases) {
        // The controls are set after opening, as a user would do it, so whatever the event loaded
        // is overwritten by the case.
        EditorState state = open(c.event, std::nullopt, c.currentZone);
        state.repeatKind = c.kind;
        state.interval = c.interval;
        state.weekdays = c.weekdays;
        state.endMode = c.end;
        state.count = c.count;
        if (c.until) {
            // Three in the afternoon on the chosen day, not its end: the rule has to move on to
            // 23:59:59 by itself, or the last day's later occurrences would be lost.
            state.untilDate = c.until->startIn(state.current) + hours{15};
        }
        state.customRule = c.customRule;
        EXPECT_EQ(state.buildRule(), c.expected) << c.name;
    }
}

TEST(EditorStateRule, IntervalRowUnitsAndInvalidCustomText) {
    // One state serves all rows. The label depends on just the kind and the interval, both of
    // which are set again each time.
    EditorState state = open(timed(kNow, kNow));
    struct Case {
        RepeatKind kind;
        int interval;
        bool row;
        std::string label;
    };
    // Both monthly kinds share a unit. Weekdays and custom have no interval row; their label falls
    // through to the year and is not on view.
    const std::vector<Case> cases{
        {.kind = RepeatKind::daily, .interval = 1, .row = true, .label = "Every 1 day"},
        {.kind = RepeatKind::daily, .interval = 3, .row = true, .label = "Every 3 days"},
        {.kind = RepeatKind::weekly, .interval = 2, .row = true, .label = "Every 2 weeks"},
        {.kind = RepeatKind::monthlyByDay, .interval = 1, .row = true, .label = "Every 1 month"},
        {.kind = RepeatKind::monthlyByDate, .interval = 6, .row = true, .label = "Every 6 months"},
        {.kind = RepeatKind::yearlyByDay, .interval = 2, .row = true, .label = "Every 2 years"},
        {.kind = RepeatKind::weekdays, .interval = 1, .row = false, .label = "Every 1 year"},
        {.kind = RepeatKind::custom, .interval = 1, .row = false, .label = "Every 1 year"},
    };
    for (const Case& c : cases) {
        state.repeatKind = c.kind;
        state.interval = c.interval;
        EXPECT_EQ(state.showsIntervalRow(), c.row) << c.label;
        EXPECT_EQ(state.intervalLabel(), c.label);
    }
    // Empty custom text is not reported as invalid, though it gives no rule. A frequency that
    // exists in the standard but is not accepted here, SECONDLY, is.
    state.customRule = "";
    EXPECT_FALSE(state.customRuleInvalid());
    state.customRule = "FREQ=SECONDLY";
    EXPECT_TRUE(state.customRuleInvalid());
    state.customRule = "FREQ=DAILY";
    EXPECT_FALSE(state.customRuleInvalid());
}

TEST(EditorStateRule, WeekdayTogglesKeepTheirWeekdayAndTheLastOne) {
    // The first argument is the chosen first weekday, with 0 for "no choice", in which case the
    // second argument decides. The list then wraps after 7: starting at 7 it goes on with 1.
    EXPECT_EQ(EditorState::weekdayOrder(0, 1), (std::array<int, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(EditorState::weekdayOrder(0, 2), (std::array<int, 7>{2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(EditorState::weekdayOrder(2, 1), (std::array<int, 7>{2, 3, 4, 5, 6, 7, 1}));
    EXPECT_EQ(EditorState::weekdayOrder(7, 2), (std::array<int, 7>{7, 1, 2, 3, 4, 5, 6}));

    // Weekdays are switched by number, so it makes no difference in which order they are
    // displayed. The last one cannot be switched off, because a weekly rule with no day would say
    // nothing.
    EditorState state = open(timed(kNow, kNow));
    state.weekdays = {2};
    state.toggleWeekday(4);
    EXPECT_EQ(state.weekdays, (std::set<int>{2, 4}));
    state.toggleWeekday(2);
    EXPECT_EQ(state.weekdays, (std::set<int>{4}));
    state.toggleWeekday(4); // the last chosen weekday stays
    EXPECT_EQ(state.weekdays, (std::set<int>{4}));
}

// ==== Main form ================================================================================

EventInstance instance(std::int64_t eventId, const char* subject, Instant start, Instant end) {
    // The instance's own id is left alone. The overlap check recognises the draft's own
    // occurrences by the event id, which is set here.
    EventInstance i;
    i.eventId = eventId;
    i.subject = subject;
    i.start = start;
    i.end = end;
    return i;
}

// Overlap is strict: the draft runs from 10:00 to 11:00, so instances that merely touch it at
// 10:00 or at 11:00 do not count. All-day events, holidays and the event itself are passed over.
TEST(EditorStateForm, OverlapWarningNamesStrictOverlapsOfTheStartDay) {
    const Calendar berlin = zone("Europe/Berlin");
    const auto local = [&](int h, int mi = 0) { return at(berlin, 2026, 3, 20, h, mi); };
    CalendarEvent stored = timed(local(10), local(11));
    stored.autoid = 5;

    EventInstance allDayRow =
        instance(20, "All day", DayKey::from(2026, 3, 20).noonUTC(), DayKey::from(2026, 3, 20).noonUTC());
    allDayRow.isAllDay = true;
    // Covers the whole draft in time, so only the holiday mark can keep it out of the result.
    EventInstance holiday = instance(0, "Holiday", local(0), local(23));
    holiday.isHoliday = true;
    InstancesByDay byDay;
    // The list is not sorted by time: the team call at 10:30 comes before the coffee at 9:30. The
    // result keeps this order, and so the warning names the team call.
    byDay[DayKey::from(2026, 3, 20)] = {
        instance(11, "Later", local(11), local(12)), // starts as the draft ends
        instance(12, "Team call", local(10, 30), local(11, 30)),
        allDayRow,
        holiday,
        instance(5, "Itself", local(10), local(11)), // an occurrence of the draft
        instance(13, "Before", local(9), local(10)), // ends as the draft starts
        instance(14, "Coffee", local(9, 30), local(10, 15)),
    };
    const EditorState state = open(stored);
    const auto found = state.conflicts(byDay);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].subject, "Team call");
    EXPECT_EQ(found[1].subject, "Coffee");
    // The first overlap is named and the others are counted, two found giving "and 1 more".
    EXPECT_EQ(EditorState::overlapText(found), "Overlaps \u201CTeam call\u201D and 1 more");

    // A new event is compared with every instance, its own id included.
    CalendarEvent fresh = stored;
    // Without an id there is nothing to recognise the draft by, so the instance with event id 5
    // now counts as well and makes three.
    fresh.autoid.reset();
    EXPECT_EQ(open(fresh).conflicts(byDay).size(), 3u);
    // Only the start's day counts, and only when it is loaded; all-day drafts never warn.
    const EditorState otherDay = open(timed(at(berlin, 2026, 3, 21, 10), at(berlin, 2026, 3, 21, 11)));
    EXPECT_TRUE(otherDay.conflicts(byDay).empty());
    const EditorState allDayDraft = open(allDay(DayKey::from(2026, 3, 20), DayKey::from(2026, 3, 20)));
    EXPECT_TRUE(allDayDraft.conflicts(byDay).empty());

    EXPECT_EQ(EditorState::overlapText({}), "");
    // Index 1 of the only day loaded is the team call.
    EXPECT_EQ(EditorState::overlapText({byDay.begin()->second[1]}), "Overlaps \u201CTeam call\u201D");
    EXPECT_EQ(EditorState::overlapText(std::vector<EventInstance>(3, byDay.begin()->second[1])),
              "Overlaps \u201CTeam call\u201D and 2 more");
}

// Picking a call shortens a new timed event to the default call length and may mark it free.
// Stored and all-day events and other activities just take over the new type, so a user's times
// are not changed behind their back.
TEST(EditorStateForm, SetActivity) {
    const Instant start = kNow;
    struct Case {
        const char* name;
        bool stored = false;
        bool allDay = false;
        std::string value;
        int callDefault = 15;
        bool free = false;
        std::optional<int> endMinutes = std::nullopt; // none: the end stays
        // 2 is the value an untouched event has, and 0 is free.
        int busy = 2;
    };
    // "Call" and "Callback" both count, in any letter case. A default length of 0 is raised to 5
    // minutes. The rows that should change nothing have the free setting on, so a wrongly applied
    // status would show up.
    const std::vector<Case> cases{
        {.name = "new call", .value = "Call", .endMinutes = 15},
        {.name = "any letter case", .value = "CALLBACK", .endMinutes = 15},
        {.name = "calls as free",
         .value = "Callback",
         .callDefault = 30,
         .free = true,
         .endMinutes = 30,
         .busy = 0},
        {.name = "call length below 5", .value = "call", .callDefault = 0, .endMinutes = 5},
        {.name = "stored event", .stored = true, .value = "Call", .free = true},
        {.name = "all-day event", .allDay = true, .value = "Call", .free = true},
        {.name = "not a call", .value = "Meeting", .free = true},
        {.name = "none", .value = "", .free = true},
    };
    for (const Case& c : cases) {
        CalendarEvent e = c.allDay ? allDay(DayKey::from(2026, 3, 1), DayKey::from(2026, 3, 1))
                                   : timed(start, start + hours{1});
        // Starts from another activity, so that the test also sees an empty choice clear the type.
        e.activityType = "Personal";
        if (c.stored) {
            e.autoid = 1;
        }
        EditorState state = open(e);
        EditorSettings settings;
        settings.callDurationDefault = c.callDefault;
        settings.callsDefaultAsFree = c.free;
        state.setActivity(c.value, settings);
        EXPECT_EQ(state.draft.activityType, c.value) << c.name;
        // Where a case gives no minutes, the end must still be the one the event was opened with.
        EXPECT_EQ(state.draft.end, c.endMinutes ? e.start + minutes{*c.endMinutes} : e.end) << c.name;
        EXPECT_EQ(state.draft.busyStatus, c.busy) << c.name;
    }

    // An extra entry with an empty value leads the list, so an activity can be taken back. Every
    // other entry has the stored name as both value and label.
    const auto choices = EditorState::activityChoices({"Call", "Meeting"});
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0], (std::pair<std::string, std::string>{"", "None"}));
    EXPECT_EQ(choices[2], (std::pair<std::string, std::string>{"Meeting", "Meeting"}));
    // The row needs activities to offer and a form other than the short one, format 1.
    EditorSettings compact;
    compact.editScreenFormat = 1;
    EXPECT_TRUE(EditorState::showsActivityRow({"Call"}, EditorSettings{}));
    EXPECT_FALSE(EditorState::showsActivityRow({"Call"}, compact));
    EXPECT_FALSE(EditorState::showsActivityRow({}, EditorSettings{}));
}

TEST(EditorStateForm, EmojiGoesBeforeTheSubject) {
    EditorState state = open(timed(kNow, kNow));
    // The space is added even when the subject is empty, so that typing can go straight on.
    state.pickEmoji("\U0001F4C5");
    EXPECT_EQ(state.draft.subject, "\U0001F4C5 ");
    state.draft.subject = "Lunch";
    state.pickEmoji("\U0001F37D\uFE0F");
    // A second emoji goes before the first, not behind it, so the latest choice leads the subject.
    state.pickEmoji("\u2615\uFE0F");
    EXPECT_EQ(state.draft.subject, "\u2615\uFE0F \U0001F37D\uFE0F Lunch");

    const auto& list = EditorState::emoji();
    EXPECT_EQ(list.size(), 36u);
    // A few positions are compared to fix the order. U+FE0F after some characters asks for the
    // colour form and belongs to the entry; without it they could appear as plain text symbols.
    EXPECT_EQ(list[0], "\U0001F4C5");
    EXPECT_EQ(list[3], "\U0001F37D\uFE0F");
    EXPECT_EQ(list[13], "\U0001FA7A");
    EXPECT_EQ(list[23], "\u26F3\uFE0F");
    EXPECT_EQ(list[31], "\u26A0\uFE0F");
    EXPECT_EQ(list[35], "\U0001F337");
}

TEST(EditorStateForm, AlarmListsFollowTheKindOfEvent) {
    EditorState state = open(timed(kNow, kNow + hours{1}));
    // Nine fixed choices and "Custom…" at the end. The position matters, as this test and the
    // panel address choices through the list.
    ASSERT_EQ(state.currentAlarmChoices().size(), 10u);
    EXPECT_EQ(state.currentAlarmChoices().back().label, "Custom\u2026");
    EXPECT_EQ(state.customAlarm, 20);
    // Changed while no custom alarm is chosen, so it is just a leftover; the switch to all-day may
    // replace it with 540.
    state.customAlarm = 25;
    EXPECT_EQ(state.customAlarmLabel(false), "25 minutes before");
    EXPECT_EQ(state.alarmLabel(state.currentAlarmChoices()[2], false), "5 minutes before");
    state.setAllDay(true, EditorSettings{});
    ASSERT_EQ(state.currentAlarmChoices().size(), 6u);
    // An all-day alarm is a time of day: "Custom…" starts at 9:00, and the times follow the
    // hour form of the panel.
    EXPECT_EQ(state.customAlarm, 540);
    EXPECT_EQ(state.customAlarmLabel(false), "at 9:00 AM on the day");
    EXPECT_EQ(state.customAlarmLabel(true), "at 9:00 on the day");
    // All-day values are minutes after midnight, so 420 reads as 7:00 AM. The hour form changes
    // the numbers but not the wording around them.
    EXPECT_EQ(state.alarmLabel(state.currentAlarmChoices()[1], false), "7:00 AM on the day");
    EXPECT_EQ(state.alarmLabel(state.currentAlarmChoices()[1], true), "7:00 on the day");
    EXPECT_EQ(state.alarmLabel(state.currentAlarmChoices()[4], false), "Noon on the day");
    EXPECT_EQ(state.currentAlarmChoices()[5].label, "Custom\u2026");
    // A custom alarm chosen stays as it is when the kind changes.
    state.alarmChoice = -2;
    // With custom chosen, 570 is the user's own value, so unlike the 25 above it survives the
    // switch. It then means minutes before the start and no longer 9:30 in the morning.
    state.customAlarm = 570;
    state.setAllDay(false, EditorSettings{});
    EXPECT_EQ(state.customAlarm, 570);
}

// "Monthly by day" and the other choices that keep one day of the period say which.
TEST(EditorStateRule, TheRepeatChoiceSaysWhichDayItKeeps) {
    const Calendar berlin = zone("Europe/Berlin");
    struct Case {
        RepeatKind kind;
        int day; // of March 2026 (the 1st is a Sunday)
        const char* text;
    };
    // The Fridays are the 6th, 13th, 20th and 27th. The 20th is the third, and the 27th is called
    // the last although it is also the fourth, in line with the rule that is built for it. Weekly
    // and none keep no single day, so they have no text.
    const Case cases[] = {
        {.kind = RepeatKind::monthlyByDay, .day = 20, .text = "on the third Friday"},
        {.kind = RepeatKind::monthlyByDay, .day = 2, .text = "on the first Monday"},
        {.kind = RepeatKind::monthlyByDay, .day = 27, .text = "on the last Friday"},
        {.kind = RepeatKind::monthlyByDate, .day = 18, .text = "on day 18"},
        {.kind = RepeatKind::yearlyByDate, .day = 18, .text = "on March 18"},
        {.kind = RepeatKind::yearlyByDay, .day = 20, .text = "on the third Friday of March"},
        {.kind = RepeatKind::weekly, .day = 20, .text = ""},
        {.kind = RepeatKind::none, .day = 20, .text = ""},
    };
    for (const Case& c : cases) {
        EditorState state = open(timed(at(berlin, 2026, 3, c.day, 10), at(berlin, 2026, 3, c.day, 11)));
        state.repeatKind = c.kind;
        EXPECT_EQ(state.repeatDay(), c.text) << c.day;
    }
}

// ==== Times ====================================================================================

struct AllDayCase {
    const char* name;
    const char* zoneId;
    // Wall-clock times in the case's zone; parts that are left out, such as minutes, are zero.
    LocalDateTime start;
    LocalDateTime end;
    // The first and last day expected, both included. They are compared as noon UTC, the form in
    // which all-day events are held.
    DayKey first;
    DayKey last;
};

TEST(EditorStateTimes, TurningAllDayOnKeepsTheLocalDays) {
    // The days come from the local clock: 8:00 in Tokyo is 23:00 UTC on the day before, and the
    // event must still fall on the 20th. An end at exactly midnight does not add the day that
    // begins there, and an end before the start gives one day.
    const std::vector<AllDayCase> cases{
        {"across midnight",
         "Europe/Berlin",
         {2026, 3, 20, 23, 30},
         {2026, 3, 21, 0, 30},
         DayKey::from(2026, 3, 20),
         DayKey::from(2026, 3, 21)},
        {"one hour",
         "Europe/Berlin",
         {2026, 3, 20, 10},
         {2026, 3, 20, 11},
         DayKey::from(2026, 3, 20),
         DayKey::from(2026, 3, 20)},
        {"ends at midnight",
         "Europe/Berlin",
         {2026, 3, 20, 22},
         {2026, 3, 21, 0},
         DayKey::from(2026, 3, 20),
         DayKey::from(2026, 3, 20)},
        {"end before start",
         "Europe/Berlin",
         {2026, 3, 20, 22},
         {2026, 3, 19, 8},
         DayKey::from(2026, 3, 20),
         DayKey::from(2026, 3, 20)},
        {"morning in Tokyo is the previous UTC day",
         "Asia/Tokyo",
         {2026, 3, 20, 8},
         {2026, 3, 20, 9},
         DayKey::from(2026, 3, 20),
         DayKey::from(2026, 3, 20)},
        {"over the spring change in Berlin",
         "Europe/Berlin",
         {2026, 3, 28, 23},
         {2026, 3, 29, 5},
         DayKey::from(2026, 3, 28),
         DayKey::from(2026, 3, 29)},
    };
    for (const AllDayCase& c : cases) {
        const Calendar z = zone(c.zoneId);
        EditorState state = open(timed(z.compose(c.start), z.compose(c.end)), std::nullopt, c.zoneId);
        // 15 minutes before the start has no meaning in the all-day list of day times, so the
        // switch must reset it to no alarm.
        state.alarmChoice = 15;
        state.setAllDay(true, EditorSettings{});
        EXPECT_TRUE(state.draft.allDay) << c.name;
        EXPECT_EQ(state.draft.start, c.first.noonUTC()) << c.name;
        EXPECT_EQ(state.draft.end, c.last.noonUTC()) << c.name;
        EXPECT_EQ(state.alarmChoice, -1) << c.name;
    }
}

// The stored instant is noon UTC, which would be 21:00 in Tokyo. The new start is counted from
// local midnight of the event's day instead, and the length comes from the settings, at least 5
// minutes.
TEST(EditorStateTimes, TurningAllDayOffStartsNineHoursAfterMidnight) {
    struct Case {
        const char* zoneId;
        DayKey day;
        int defaultDuration;
        Instant start;
        int minutes;
    };
    const std::vector<Case> cases{
        {"Asia/Tokyo", DayKey::from(2026, 3, 20), 60, at(zone("Asia/Tokyo"), 2026, 3, 20, 9), 60},
        {"Europe/Berlin", DayKey::from(2026, 3, 20), 0, at(zone("Europe/Berlin"), 2026, 3, 20, 9), 5},
        {"Europe/Berlin", DayKey::from(2026, 3, 20), 90, at(zone("Europe/Berlin"), 2026, 3, 20, 9), 90},
        // Clocks jump from 02:00 to 03:00: nine elapsed hours after midnight is 10:00 on the clock.
        {"Europe/Berlin", DayKey::from(2026, 3, 29), 60, at(zone("Europe/Berlin"), 2026, 3, 29, 10), 60},
    };
    for (const Case& c : cases) {
        // The event spans three days, and the timed one that comes out lies on the first of them;
        // the rest of the span is given up.
        EditorState state = open(allDay(c.day, c.day.adding(2)), std::nullopt, c.zoneId);
        EditorSettings settings;
        settings.defaultDuration = c.defaultDuration;
        // 7:00 on the day, a choice of the all-day list. It must be dropped, for as minutes it
        // would mean seven hours before the start.
        state.alarmChoice = 420;
        state.setAllDay(false, settings);
        EXPECT_FALSE(state.draft.allDay);
        EXPECT_EQ(state.draft.start, c.start) << c.zoneId << " " << c.day.value;
        EXPECT_EQ(state.draft.end, c.start + minutes{c.minutes}) << c.zoneId << " " << c.day.value;
        EXPECT_EQ(state.alarmChoice, -1);
    }
    // No alarm and the custom alarm survive both ways.
    EditorState state = open(timed(kNow, kNow + hours{1}));
    // The marker -2 is in both lists and so stays chosen, while 720, noon on the day, is not a
    // choice for timed events and goes back to -1.
    state.alarmChoice = -2;
    state.setAllDay(true, EditorSettings{});
    EXPECT_EQ(state.alarmChoice, -2);
    state.alarmChoice = 720;
    state.setAllDay(false, EditorSettings{});
    EXPECT_EQ(state.alarmChoice, -1);
}

// Moving the start carries the end along, and changing the end or the duration leaves the start in
// place. An end before the start is held at the start, so these setters produce no negative
// length.
TEST(EditorStateTimes, PickersKeepLengthsAndSpans) {
    EditorState state = open(timed(kNow, kNow + minutes{90}));
    // The 90 minutes are kept: the start moves on by one hour and the end with it.
    state.setStart(kNow + hours{1});
    EXPECT_EQ(state.draft.end, kNow + hours{1} + minutes{90});
    state.setDuration(30);
    EXPECT_EQ(state.draft.start, kNow + hours{1});
    EXPECT_EQ(state.draft.end, kNow + hours{1} + minutes{30});
    state.setEnd(kNow);
    EXPECT_EQ(state.draft.end, state.draft.start);

    const DayKey first = DayKey::from(2026, 3, 10);
    // New York is behind UTC, so reading the days back there would go wrong if they were taken
    // from local midnights; noon UTC gives the same day again.
    EditorState days = open(allDay(first, first.adding(2)), std::nullopt, "America/New_York");
    EXPECT_EQ(days.allDayFirstDay(), first);
    EXPECT_EQ(days.allDayLastDay(), first.adding(2));
    // The span from the 10th to the 12th moves as a whole and now runs from the 12th to the 14th.
    days.setAllDayFirstDay(first.adding(2));
    EXPECT_EQ(days.draft.start, first.adding(2).noonUTC());
    EXPECT_EQ(days.draft.end, first.adding(4).noonUTC());
    // The 10th lies before the first day, so the last day stops at the 12th and one day remains.
    days.setAllDayLastDay(first);
    EXPECT_EQ(days.draft.end, first.adding(2).noonUTC());
    days.setAllDayLastDay(first.adding(6));
    EXPECT_EQ(days.draft.end, first.adding(6).noonUTC());
}

TEST(EditorStateTimes, DurationListAndTexts) {
    const std::vector<int> fixed{15, 30, 45, 60, 90, 120, 180, 240, 480};
    EditorSettings settings;
    EXPECT_EQ(EditorState::durationList(settings), fixed);
    // The user's own duration is sorted in between 90 and 120, not added at the end.
    settings.customEventDuration = 100;
    EXPECT_EQ(EditorState::durationList(settings),
              (std::vector<int>{15, 30, 45, 60, 90, 100, 120, 180, 240, 480}));
    // 90 is already in the list and must not appear twice; a negative value is left out.
    settings.customEventDuration = 90;
    settings.customEventDuration2 = -5;
    EXPECT_EQ(EditorState::durationList(settings), fixed);

    EditorState equal = open(timed(kNow, kNow));
    // The event's current duration is added when the list lacks it, so the control can show it. It
    // goes at the end, unlike the durations from the settings, which are sorted in.
    EXPECT_EQ(equal.durationChoices(EditorSettings{}).back(), 0);
    // 100 minutes and 59 seconds count as 100, because part minutes are dropped. The nine fixed
    // values and this one make ten.
    EditorState hundred = open(timed(kNow, kNow + minutes{100} + seconds{59}));
    EXPECT_EQ(hundred.durationMinutes(), 100);
    EXPECT_EQ(hundred.durationChoices(EditorSettings{}).back(), 100);
    EXPECT_EQ(hundred.durationChoices(EditorSettings{}).size(), 10u);
    // An end one hour before the start is read as no duration, not as -60.
    EditorState negative = open(timed(kNow, kNow - hours{1}));
    EXPECT_EQ(negative.durationMinutes(), 0);

    // From 60 on the text is in hours with at most one decimal: 75 minutes are 1.25 and read 1.2,
    // 100 are about 1.67 and read 1.7, and whole hours have no decimal.
    const std::vector<std::pair<int, std::string>> texts{
        {0, "0 minutes"},  {1, "1 minutes"},  {45, "45 minutes"}, {59, "59 minutes"}, {60, "1 hour"},
        {75, "1.2 hours"}, {90, "1.5 hours"}, {100, "1.7 hours"}, {120, "2 hours"},   {480, "8 hours"},
    };
    for (const auto& [m, text] : texts) {
        EXPECT_EQ(EditorState::durationText(m), text);
    }
}

TEST(EditorStateTimes, ZoneChoices) {
    EditorState state = open(timed(kNow, kNow), std::nullopt, "America/New_York");
    // An event without a zone of its own shows the current one; once a zone is set, it wins.
    EXPECT_EQ(state.zoneValue(), "America/New_York");
    state.draft.eventTZ = "Asia/Tokyo";
    EXPECT_EQ(state.zoneValue(), "Asia/Tokyo");

    // The names come out sorted and without repeats. A current zone that is not among them is put
    // in front instead of being sorted in, so the row can show the value it holds.
    EXPECT_EQ(EditorState::zoneList({"Europe/Berlin", "America/New_York", "Europe/Berlin"}, "Europe/Berlin"),
              (std::vector<std::string>{"America/New_York", "Europe/Berlin"}));
    EXPECT_EQ(EditorState::zoneList({"Europe/Berlin", "America/New_York"}, "Local/Custom"),
              (std::vector<std::string>{"Local/Custom", "America/New_York", "Europe/Berlin"}));
    const auto& all = EditorState::zones("Europe/Berlin");
    // Sorting is checked first, because the binary searches below give no reliable answer on an
    // unsorted list.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // Places, and UTC; no Etc/ zones and none of the names kept for backward compatibility.
    for (const char* place : {"America/New_York", "Europe/Berlin", "Asia/Kolkata", "UTC"}) {
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), std::string(place))) << place;
    }
    for (const char* left : {"localtime", "Etc/GMT+6", "Etc/UCT", "Europe/Belfast", "US/Eastern", "GMT"}) {
        EXPECT_FALSE(std::binary_search(all.begin(), all.end(), std::string(left))) << left;
    }

    // A small sample of the system's zone table: tab-separated lines with the zone name in the
    // third column. Lines that start with # and empty ones are skipped, and the names keep the
    // file's order, so sorting is left to the list.
    std::istringstream zoneTab("# tzdb zone descriptions\n"
                               "#codes\tcoordinates\tTZ\tcomments\n"
                               "DE\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
                               "AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)\n"
                               "\n"
                               "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n");
    EXPECT_EQ(EditorState::zoneTabIds(zoneTab), (std::vector<std::string>{
                                                     "Europe/Berlin", "America/Argentina/Buenos_Aires",
                                                     "America/New_York"}));
}

// The Starts and Ends pickers read and show times in the zone the Time zone row shows: on a
// machine in UTC, "09:00" beside America/New_York is 09:00 in New York (13:00 UTC in July).
TEST(EditorStateTimes, PickersReadTimesInTheZoneBesideThem) {
    struct Case {
        const char* display;
        const char* eventTZ;
        int editScreenFormat;
        const char* pickerZone;
    };
    // An unknown zone falls back to the current one, just as an empty one does, so the pickers
    // have a usable calendar in every row.
    const Case cases[] = {
        {.display = "UTC", .eventTZ = "America/New_York", .editScreenFormat = 0, .pickerZone = "America/New_York"},
        {.display = "UTC", .eventTZ = "", .editScreenFormat = 0, .pickerZone = "UTC"},
        {.display = "Europe/Berlin", .eventTZ = "Mars/Olympus", .editScreenFormat = 0, .pickerZone = "Europe/Berlin"},
        // The short form hides the row: the pickers stay in the zone the panel shows.
        {.display = "UTC", .eventTZ = "America/New_York", .editScreenFormat = 1, .pickerZone = "UTC"},
    };
    for (const Case& c : cases) {
        EditorState state = open(timed(kNow, kNow), std::nullopt, c.display);
        state.draft.eventTZ = c.eventTZ;
        EditorSettings settings;
        settings.editScreenFormat = c.editScreenFormat;
        EXPECT_EQ(state.pickerCalendar(settings).zoneId(), c.pickerZone) << c.display << " " << c.eventTZ;
    }

    // Picking the zone keeps the wall clock the pickers showed, whichever is chosen first.
    const Calendar utc = zone("UTC");
    const Calendar newYork = zone("America/New_York");
    // 9:00 to 10:00 is entered in UTC before the zone is picked. The pick moves the instants and
    // not the clock times: 9:00 in New York is 13:00 UTC in July.
    EditorState typedFirst = open(timed(at(utc, 2026, 7, 1, 9), at(utc, 2026, 7, 1, 10)), std::nullopt, "UTC");
    typedFirst.setZone("America/New_York", EditorSettings{});
    EXPECT_EQ(typedFirst.draft.eventTZ, "America/New_York");
    EXPECT_EQ(typedFirst.draft.start, at(newYork, 2026, 7, 1, 9));
    EXPECT_EQ(typedFirst.draft.end, at(newYork, 2026, 7, 1, 10));
    EXPECT_EQ(typedFirst.draft.start, at(utc, 2026, 7, 1, 13));

    // An all-day event has no clock times to keep.
    const DayKey day = DayKey::from(2026, 7, 1);
    // Shifting noon UTC to noon in New York would break the form in which all-day days are stored,
    // so the start must not move.
    EditorState days = open(allDay(day, day), std::nullopt, "UTC");
    days.setZone("America/New_York", EditorSettings{});
    EXPECT_EQ(days.draft.start, day.noonUTC());
}

// ==== Details ==================================================================================

SourceCalendar calendar(const char* source, const char* id, const char* name, bool included, bool readOnly) {
    SourceCalendar c;
    c.sourceId = source;
    c.remoteId = id;
    // Source and calendar id joined by a bar, the same form as the values of the calendar choices.
    c.id = std::string(source) + "|" + id;
    c.name = name;
    c.included = included;
    c.readOnly = readOnly;
    return c;
}

TEST(EditorStateDetails, CalendarChoices) {
    // The sources cover one situation each: local, one with several calendars, one whose calendar
    // is left out, one without calendars and one that is turned off.
    const Source local("local", SourceKind::local, std::nullopt, "", true, 0);
    const Source google("g1", SourceKind::google, "Work Google", "me", true, 15);
    const Source excluded("g2", SourceKind::google, "Old Google", "me", true, 15);
    const Source kestrune("k1", SourceKind::kestrune, "My Kestrune", "me", true, 15);
    const Source disabled("m1", SourceKind::microsoft, "Office", "me", false, 15);
    const std::vector<Source> sources{local, google, excluded, kestrune, disabled};
    // Stands in for the lookup of a source's calendars. Sources it does not know, here the local
    // one and k1, get an empty list.
    const EditorState::CalendarsOf calendarsOf = [](const std::string& id) {
        if (id == "g1") {
            return std::vector<SourceCalendar>{calendar("g1", "fam", "Family", true, false),
                                               calendar("g1", "hol", "Holidays", true, true),
                                               calendar("g1", "work", "Work", true, false)};
        }
        if (id == "g2") {
            return std::vector<SourceCalendar>{calendar("g2", "a", "A", false, false)};
        }
        if (id == "m1") {
            return std::vector<SourceCalendar>{calendar("m1", "cal", "Calendar", true, false)};
        }
        return std::vector<SourceCalendar>{};
    };

    EditorState state = open(timed(kNow, kNow));
    EXPECT_EQ(state.calendarChoices({local}, calendarsOf),
              (std::vector<CalendarChoice>{{"local|", "On This Computer"}}));
    // A source with calendars that can be used offers each of them, without the read-only
    // Holidays. g2 has none included and is offered as a whole, with an empty calendar part. k1
    // gets a fixed calendar name, and m1 is missing because it is turned off.
    EXPECT_EQ(state.calendarChoices(sources, calendarsOf), (std::vector<CalendarChoice>{
                                                               {"local|", "On This Computer"},
                                                               {"g1|fam", "Google Calendar: Family"},
                                                               {"g1|work", "Google Calendar: Work"},
                                                               {"g2|", "Old Google"},
                                                               {"k1|kestrune", "My Kestrune"},
                                                           }));

    // The event's own calendar is always offered, also a read-only one or a lost source's.
    state.draft.sourceId = "g1";
    // Holidays is read-only and so not in the usual list. It is added at the end with the source's
    // name, or the control would have no entry for the value it holds. With an unknown source the
    // label is just "Calendar".
    state.draft.calendarRemoteId = "hol";
    EXPECT_EQ(state.calendarChoices(sources, calendarsOf).back(), (CalendarChoice{"g1|hol", "Work Google"}));
    state.draft.sourceId = "gone";
    state.draft.calendarRemoteId.reset();
    EXPECT_EQ(state.calendarChoices(sources, calendarsOf).back(), (CalendarChoice{"gone|", "Calendar"}));
    // The source "gone" is not in the list, so there is no kind to report.
    EXPECT_EQ(state.sourceKind(sources), std::nullopt);

    // The value is split at its first bar, so a calendar id may itself contain bars. Nothing after
    // the bar, or no bar at all, leaves the calendar unset.
    state.setCalendar("src-1|cal|x");
    EXPECT_EQ(state.draft.sourceId, "src-1");
    EXPECT_EQ(state.draft.calendarRemoteId, std::optional<std::string>("cal|x"));
    state.setCalendar("local|");
    EXPECT_EQ(state.draft.sourceId, "local");
    EXPECT_FALSE(state.draft.calendarRemoteId);
    EXPECT_EQ(state.sourceKind(sources), SourceKind::local);
    state.setCalendar("k1");
    EXPECT_EQ(state.draft.sourceId, "k1");
    EXPECT_FALSE(state.draft.calendarRemoteId);
    // The value is written with the bar even though "k1" came in without one, so it matches the
    // form of the choices.
    EXPECT_EQ(state.calendarValue(), "k1|");
}

TEST(EditorStateDetails, MapsAddressKeepsTheLocationOneQueryValue) {
    CalendarEvent e = timed(kNow, kNow);
    // Characters that would end or split a query, such as &, #, + and =, are percent-encoded, and
    // so is the line break. The accented letter becomes its two UTF-8 bytes, C3 and A9.
    e.location = "Caf\u00E9 & Bar #1+2\nx=y?/";
    EXPECT_EQ(open(e).mapsUrl(),
              "https://www.openstreetmap.org/search?query=Caf%C3%A9%20%26%20Bar%20%231%2B2%0Ax%3Dy%3F%2F");
}

// ==== Categories ===============================================================================

TEST(EditorStateCategories, ToggleAddTrimAndDots) {
    EditorState state = open(timed(kNow, kNow));
    state.draft.categories = {"Work", "Home", "Work"};
    // Toggling off removes the first "Work" and leaves the second, so a repeated name needs one
    // toggle for each copy.
    state.toggleCategory("Work");
    EXPECT_EQ(state.draft.categories, (std::vector<std::string>{"Home", "Work"}));
    // Names are compared with their case, so "work" is a new category and goes to the end.
    state.toggleCategory("work");
    EXPECT_EQ(state.draft.categories, (std::vector<std::string>{"Home", "Work", "work"}));
    // Selecting a category that is already chosen changes nothing; unlike a toggle, it cannot
    // remove it.
    state.selectAddedCategory("Home");
    EXPECT_EQ(state.draft.categories.size(), 3u);
    state.clearCategories();
    EXPECT_TRUE(state.draft.categories.empty());

    // Tabs and Unicode spaces, such as the no-break and the ideographic space, are cut from both
    // ends, while line breaks and spaces inside stay. Text in "é" must come through whole, so the
    // cut has to go by characters and not by bytes.
    const std::vector<std::pair<std::string, std::string>> trims{
        {"  Work  ", "Work"},
        {"\tWork\t", "Work"},
        {"\u00A0Work\u3000", "Work"},
        {"\u2003 Team\u2009A \u202F", "Team\u2009A"},
        {"\nWork\n", "\nWork\n"},
        {"   ", ""},
        {"\u00E9t\u00E9", "\u00E9t\u00E9"},
    };
    for (const auto& [text, trimmed] : trims) {
        EXPECT_EQ(EditorState::trimSpaceSeparators(text), trimmed) << text;
    }

    // Work is stored with a colour that cannot be read and gets 0xFF4A90D9. A name that is not
    // stored, which includes one in another letter case, gets the grey 0xFF888888, so the two
    // situations can be told apart.
    const std::vector<Category> stored{{1, "Personal", "27AE60", 4}, {2, "Work", "not-a-colour", 0}};
    EXPECT_EQ(EditorState::dotColor(stored, "Personal"), 0xFF27AE60u);
    EXPECT_EQ(EditorState::dotColor(stored, "Work"), 0xFF4A90D9u);
    EXPECT_EQ(EditorState::dotColor(stored, "personal"), 0xFF888888u);
    EXPECT_EQ(EditorState::dotColor({}, "Work"), 0xFF888888u);
}

} // namespace
} // namespace harbinet::test

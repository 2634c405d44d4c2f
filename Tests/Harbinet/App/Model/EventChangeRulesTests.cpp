// The save, delete and move rules: one occurrence or the whole series, detached occurrences, remote series
// occurrences, all-day clamping, and the one-transaction occurrence save.
#include "App/Model/EventChanges.h"
#include "App/Model/EventEditing.h"
#include "App/Model/SourceOperations.h"
#include "QtSupport/ModelFixture.h"
#include "Support/RawSQLite.h"
#include "Support/TestTimes.h"

#include <functional>
#include <gtest/gtest.h>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

// 2024-03-18 is a Monday; Berlin is UTC+1 until 31 March 2024, UTC+2 after.
Instant berlin(int month, int day, int hour, int minute = 0) {
    // The year is fixed at 2024 and the arguments are Berlin wall-clock time, so equal hours on
    // either side of the change are different distances from UTC: berlin(3, 29, 9) is 08:00 UTC,
    // berlin(4, 2, 9) is 07:00 UTC.
    return test::berlin().compose({2024, month, day, hour, minute, 0, 0});
}

// Returns the row as the store's save handed it back, not the one built here, so cases can look it
// up by id and compare a later read with it as a whole. The rule has no end, so every day from 18
// March on is an occurrence at 09:00.
CalendarEvent dailySeries(test::ModelFixture& f, const std::string& sourceId = "local") {
    CalendarEvent series("Standup", berlin(3, 18, 9), berlin(3, 18, 9, 30), false);
    series.rrule = "FREQ=DAILY";
    series.eventTZ = "Europe/Berlin";
    series.rruleTZ = "Europe/Berlin";
    series.sourceId = sourceId;
    return f.store().save(series);
}

// The source is written straight to the store, past the model, so the model's sources are reloaded
// before a case edits events that belong to it.
void addSource(test::ModelFixture& f, const std::string& id, SourceKind kind) {
    f.store().saveSource(Source(id, kind, std::nullopt, "", true, 15));
    f.model->sources().reload();
}

struct RuleCase {
    const char* name;
    // Must return void: the ASSERT_ macros leave the function with a bare return. A failed one
    // therefore ends only its own case, and the table goes on with the next.
    std::function<void(test::ModelFixture&)> run;
};

const RuleCase ruleCases[] = {
    {"this event twice: one exception date, two detached copies",
     [](test::ModelFixture& f) {
         const CalendarEvent series = dailySeries(f);
         CalendarEvent edited = series;
         edited.subject = "  Standup moved \n";
         edited.start = berlin(3, 19, 11);
         edited.end = berlin(3, 19, 11, 30);
         // The same edit is saved twice. The stored row is read again on each pass, so the second
         // save is given a series that already has the exception date from the first.
         for (int i = 0; i < 2; ++i) {
             const auto stored = f.store().event(series.id());
             EXPECT_TRUE(
                 f.model->editing().save(edited, stored, berlin(3, 19, 9), EditScope::thisEvent).isOk());
         }
         const auto after = f.store().event(series.id());
         // The date names the day the occurrence had in the series, 19 March, and the second save
         // does not add it again.
         EXPECT_EQ(after->exceptionDates, std::vector<std::string>{"20240319"});
         EXPECT_FALSE(after->dirty);
         // The edit carried an 11:00 start, but with this scope that goes to the copy alone; the
         // series still begins on 18 March at 09:00.
         EXPECT_EQ(after->start, series.start);
         const auto copies = f.store().exceptions(series.id());
         // Unlike the exception date, copies are not merged: each save of the occurrence inserts
         // another detached row.
         ASSERT_EQ(copies.size(), 2u);
         EXPECT_EQ(copies[0].parentId, series.autoid);
         // The copy remembers the 09:00 start it replaces, not the 11:00 it was moved to. It also
         // has no rule, since with one it would repeat by itself beside the series.
         EXPECT_EQ(copies[0].originalInstanceDate, berlin(3, 19, 9));
         EXPECT_TRUE(copies[0].rrule.empty());
         EXPECT_EQ(copies[0].subject, "Standup moved");
         EXPECT_EQ(copies[0].start, berlin(3, 19, 11));
     }},
    {"this event of a Google series leaves the series row as it was",
     [](test::ModelFixture& f) {
         addSource(f, "google-1", SourceKind::google);
         const CalendarEvent series = dailySeries(f, "google-1");
         CalendarEvent edited = series;
         edited.subject = "Changed";
         EXPECT_TRUE(f.model->editing().save(edited, series, berlin(3, 19, 9), EditScope::thisEvent).isOk());
         // The whole row is compared, so for this source neither an exception date nor a dirty
         // mark may land on the series. The change is carried by the detached copy alone, which is
         // the dirty one.
         EXPECT_EQ(*f.store().event(series.id()), series);
         const auto copies = f.store().exceptions(series.id());
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_TRUE(copies[0].dirty);
     }},
    {"all events from an occurrence moves the series by the same offset",
     [](test::ModelFixture& f) {
         CalendarEvent series = dailySeries(f);
         series.exceptionDates = {"20240325"};
         series = f.store().save(series);
         CalendarEvent edited = series;
         edited.start = berlin(3, 19, 10); // Monday 09:00 occurrence dragged to Tuesday 10:00
         edited.end = berlin(3, 19, 10, 30);
         // The third argument is the start the occurrence had before the edit. The shift is the
         // edited start less that: Tuesday 10:00 less Monday 09:00 is 25 hours, which is then
         // added to the series' own start.
         EXPECT_TRUE(f.model->editing().save(edited, series, berlin(3, 18, 9), EditScope::allEvents).isOk());
         const auto after = f.store().event(series.id());
         EXPECT_EQ(after->start, series.start + 25h);
         EXPECT_EQ(after->end, series.start + 25h + 30min);
         // Exception dates are not shifted along with the series: 25 March stays 25 March after
         // the move by 25 hours.
         EXPECT_EQ(after->exceptionDates, std::vector<std::string>{"20240325"});
         EXPECT_TRUE(f.store().exceptions(series.id()).empty());
     }},
    {"remote series occurrence: all events marks it, this event keeps its etag",
     [](test::ModelFixture& f) {
         addSource(f, "microsoft-1", SourceKind::microsoft);
         CalendarEvent occurrence("Review", berlin(3, 19, 9), berlin(3, 19, 10), false);
         occurrence.sourceId = "microsoft-1";
         // This row has no rule of its own; the series id is what ties it to a series kept by the
         // remote source, so "all events" cannot be applied to a local series row.
         occurrence.seriesId = "S1";
         occurrence.etag = "e1";
         occurrence = f.store().save(occurrence);
         EXPECT_TRUE(
             f.model->editing().save(occurrence, occurrence, berlin(3, 19, 9), EditScope::thisEvent).isOk());
         EXPECT_EQ(f.store().event(occurrence.id())->etag, "e1");
         EXPECT_TRUE(
             f.model->editing().save(occurrence, occurrence, berlin(3, 19, 9), EditScope::allEvents).isOk());
         // Saving for all events replaces the etag with the word "series" as a mark on the row.
         // The save for this event alone comes first, because after this one "e1" is gone from the
         // store.
         EXPECT_EQ(f.store().event(occurrence.id())->etag, "series");
     }},
    {"rule zone: a local event without a rule keeps it, another source's loses it",
     [](test::ModelFixture& f) {
         addSource(f, "google-1", SourceKind::google);
         CalendarEvent local("One-off", berlin(3, 21, 9), berlin(3, 21, 10), false);
         local.rruleTZ = "America/New_York";
         CalendarEvent remote = local;
         remote.sourceId = "google-1";
         // No stored event and no occurrence start means a new event. The two rows differ only in
         // their source, so the differing zones and dirty marks below come from that alone.
         EXPECT_TRUE(f.model->editing().save(local, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
         EXPECT_TRUE(
             f.model->editing().save(remote, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
         const auto localRows = f.store().events("local");
         const auto remoteRows = f.store().events("google-1");
         ASSERT_EQ(localRows.size(), 1u);
         ASSERT_EQ(remoteRows.size(), 1u);
         EXPECT_EQ(localRows[0].rruleTZ, "America/New_York");
         EXPECT_FALSE(localRows[0].dirty);
         EXPECT_EQ(remoteRows[0].rruleTZ, "");
         EXPECT_TRUE(remoteRows[0].dirty);
     }},
    {"the subject loses white space and line breaks of any script at both ends, not inside",
     [](test::ModelFixture& f) {
         // No-break space and line separator in front; ideographic space, NEL and a tab behind.
         CalendarEvent event("\u00A0\u2028Lunch\u00A0with Ann\u3000\u0085\t", berlin(3, 21, 12),
                             berlin(3, 21, 13), false);
         EXPECT_TRUE(f.model->editing().save(event, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
         const auto rows = f.store().events("local");
         ASSERT_EQ(rows.size(), 1u);
         // Only the ends are trimmed; the no-break space between "Lunch" and "with" is kept as it
         // was typed, not turned into a plain space.
         EXPECT_EQ(rows[0].subject, "Lunch\u00A0with Ann");
     }},
    {"all-day event whose end lies before its start",
     [](test::ModelFixture& f) {
         CalendarEvent event("Trip", DayKey::from(2024, 3, 22).noonUTC() + 3h,
                             DayKey::from(2024, 3, 21).noonUTC(), true);
         EXPECT_TRUE(f.model->editing().save(event, std::nullopt, std::nullopt, EditScope::allEvents).isOk());
         const auto rows = f.store().events("local");
         ASSERT_EQ(rows.size(), 1u);
         // Start and end are both put at noon UTC of their day: 15:00 on the 22nd becomes 12:00.
         // The end, a day too early, is raised to the start's day, which leaves a one-day event.
         EXPECT_EQ(rows[0].start, DayKey::from(2024, 3, 22).noonUTC());
         EXPECT_EQ(rows[0].end, DayKey::from(2024, 3, 22).noonUTC());
     }},
    {"one occurrence of an Outlook for Mac series is refused",
     [](test::ModelFixture& f) {
         addSource(f, "outlookMac-1", SourceKind::outlookMac);
         const CalendarEvent series = dailySeries(f, "outlookMac-1");
         CalendarEvent edited = series;
         edited.subject = "Changed";
         const ChangeResult saved =
             f.model->editing().save(edited, series, berlin(3, 19, 9), EditScope::thisEvent);
         EXPECT_EQ(saved.status, ChangeResult::Status::refused);
         const ChangeResult deleted =
             f.model->editing().deleteEvent(series, berlin(3, 19, 9), EditScope::thisEvent);
         EXPECT_EQ(deleted.status, ChangeResult::Status::refused);
         // A refusal must come before any write: the series is equal in every field and no copy
         // exists. Save and delete each show one alert, hence two below.
         EXPECT_EQ(*f.store().event(series.id()), series);
         EXPECT_TRUE(f.store().exceptions(series.id()).empty());
         ASSERT_EQ(f.alerts->shown.size(), 2u);
         EXPECT_EQ(f.alerts->shown[0].first, "Change this occurrence in Outlook");
     }},
    {"an occurrence save that fails writes neither the exception date nor the copy",
     [](test::ModelFixture& f) {
         const CalendarEvent series = dailySeries(f);
         test::RawSQLite raw(f.store().url().string());
         // The trigger stops only rows with a parent, which are the detached copies. Writing the
         // exception date to the series would succeed by itself, so it can be absent afterwards
         // only if both writes share one transaction that is rolled back.
         raw.exec("CREATE TRIGGER forced_failure BEFORE INSERT ON calendar WHEN NEW.parentId > 0 "
                  "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
         CalendarEvent edited = series;
         edited.subject = "Changed";
         const ChangeResult result =
             f.model->editing().save(edited, series, berlin(3, 19, 9), EditScope::thisEvent);
         EXPECT_EQ(result.status, ChangeResult::Status::failed);
         // The statement and the database's own words go to the log; the user reads plain words.
         EXPECT_EQ(result.message,
                   "The calendar database reported an error. The details are in Harbinet's log.");
         EXPECT_TRUE(f.store().event(series.id())->exceptionDates.empty());
         EXPECT_TRUE(f.store().exceptions(series.id()).empty());
         ASSERT_EQ(f.alerts->shown.size(), 1u);
         EXPECT_EQ(f.alerts->shown[0].first, "Couldn't save the event");
     }},
    {"deleting one occurrence twice adds its date once and deletes nothing",
     [](test::ModelFixture& f) {
         const CalendarEvent series = dailySeries(f);
         for (int i = 0; i < 2; ++i) {
             // The clock moves on before each delete, so the modification time checked below, two
             // minutes after the start, shows that the second delete still stamps the row although
             // its date was already listed.
             f.clockNow += 1min;
             const auto stored = f.store().event(series.id());
             EXPECT_TRUE(
                 f.model->editing().deleteEvent(*stored, berlin(3, 20, 9), EditScope::thisEvent).isOk());
         }
         const auto after = f.store().event(series.id());
         EXPECT_EQ(after->exceptionDates, std::vector<std::string>{"20240320"});
         EXPECT_EQ(after->modifiedPC, f.clockNow);
         EXPECT_FALSE(after->deleted);
     }},
    {"deleting a local event leaves it clean, another source's stays dirty",
     [](test::ModelFixture& f) {
         addSource(f, "google-1", SourceKind::google);
         CalendarEvent local =
             f.store().save(CalendarEvent("Local", berlin(3, 21, 9), berlin(3, 21, 10), false));
         CalendarEvent remote("Remote", berlin(3, 21, 9), berlin(3, 21, 10), false);
         remote.sourceId = "google-1";
         remote = f.store().save(remote);
         EXPECT_TRUE(f.model->editing().deleteEvent(local, std::nullopt, EditScope::allEvents).isOk());
         EXPECT_TRUE(f.model->editing().deleteEvent(remote, std::nullopt, EditScope::allEvents).isOk());
         const auto localAfter = f.store().event(local.id());
         const auto remoteAfter = f.store().event(remote.id());
         // Deleting sets a mark and keeps the row, which is why it can still be read here and
         // restored by its id below.
         EXPECT_TRUE(localAfter->deleted);
         EXPECT_FALSE(localAfter->dirty);
         EXPECT_TRUE(remoteAfter->deleted);
         EXPECT_TRUE(remoteAfter->dirty);
         f.model->editing().restore(local.id());
         EXPECT_FALSE(f.store().event(local.id())->deleted);
         EXPECT_FALSE(f.store().event(local.id())->dirty);
     }},
    {"dragging an occurrence of an all-day series three days on",
     [](test::ModelFixture& f) {
         CalendarEvent series("Holiday week", DayKey::from(2024, 3, 18).noonUTC(),
                              DayKey::from(2024, 3, 19).noonUTC(), true);
         series.rrule = "FREQ=WEEKLY";
         series = f.store().save(series);
         EXPECT_TRUE(
             f.model->editing()
                 .moveEvent(series.id(), DayKey::from(2024, 3, 25).noonUTC(), DayKey::from(2024, 3, 28))
                 .isOk());
         // The exception date is the day the occurrence was dragged from, a week after the series'
         // first day, not the day it was dropped on.
         EXPECT_EQ(f.store().event(series.id())->exceptionDates, std::vector<std::string>{"20240325"});
         const auto copies = f.store().exceptions(series.id());
         ASSERT_EQ(copies.size(), 1u);
         EXPECT_TRUE(copies[0].allDay);
         EXPECT_EQ(copies[0].start, DayKey::from(2024, 3, 28).noonUTC());
         // The copy keeps the length of the occurrence: 18 to 19 March in the series becomes 28 to
         // 29 March.
         EXPECT_EQ(copies[0].end, DayKey::from(2024, 3, 29).noonUTC());
     }},
    {"dragging a timed event across the daylight-saving change keeps its wall-clock time",
     [](test::ModelFixture& f) {
         const CalendarEvent event =
             f.store().save(CalendarEvent("Dentist", berlin(3, 29, 9), berlin(3, 29, 10), false));
         EXPECT_TRUE(f.model->editing().moveEvent(event.id(), event.start, DayKey::from(2024, 4, 2)).isOk());
         const auto after = f.store().event(event.id());
         EXPECT_EQ(after->start, berlin(4, 2, 9));
         EXPECT_EQ(after->end, berlin(4, 2, 10));
         // Four calendar days with one hour skipped are 95 hours. Adding 4 times 24 hours to the
         // start would have put the event at 10:00.
         EXPECT_EQ(after->start - event.start, 4 * 24h - 1h);
     }},
    {"dragging onto the same day or an unknown id changes nothing",
     [](test::ModelFixture& f) {
         const CalendarEvent event =
             f.store().save(CalendarEvent("Dentist", berlin(3, 29, 9), berlin(3, 29, 10), false));
         EXPECT_TRUE(f.model->editing().moveEvent(event.id(), event.start, DayKey::from(2024, 3, 29)).isOk());
         // No event has the id 999. The move still reports success, so a drag of a row that has
         // gone is not treated as an error.
         EXPECT_TRUE(f.model->editing().moveEvent(999, event.start, DayKey::from(2024, 3, 30)).isOk());
         EXPECT_EQ(*f.store().event(event.id()), event);
     }},
};

} // namespace

TEST(EventChangeRules, Table) {
    for (const RuleCase& c : ruleCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fixture, so rows, alerts, sources and clock changes of one case
        // cannot reach the next, and the cases may stand in any order.
        test::ModelFixture fixture;
        c.run(fixture);
    }
}

TEST(EventChangeRules, NewEventStartAndLength) {
    const Calendar zone = test::berlin();
    struct Case {
        DayKey day;
        Instant now;
        Instant start;
    };
    // On today the start is the next whole hour, and a time exactly on the hour also moves on:
    // 14:00 gives 15:00, as 14:20 does. On another day the time of now plays no part and the start
    // is 09:00.
    const Case cases[] = {
        {.day = DayKey::from(2024, 3, 20), .now = berlin(3, 20, 14, 20), .start = berlin(3, 20, 15)},
        {.day = DayKey::from(2024, 3, 20), .now = berlin(3, 20, 14), .start = berlin(3, 20, 15)},
        {.day = DayKey::from(2024, 3, 22), .now = berlin(3, 20, 14, 20), .start = berlin(3, 22, 9)},
        // After 23:00 the next whole hour is tomorrow: the proposal stays on today, at 23:00.
        {.day = DayKey::from(2024, 3, 20), .now = berlin(3, 20, 23, 10), .start = berlin(3, 20, 23)},
        {.day = DayKey::from(2024, 3, 20), .now = berlin(3, 20, 23), .start = berlin(3, 20, 23)},
        {.day = DayKey::from(2024, 3, 20), .now = berlin(3, 20, 22, 59), .start = berlin(3, 20, 23)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eventChanges::newEventStart(c.day, c.now, zone), c.start) << c.day.value;
    }
    // Five minutes is a lower bound, not a step: 3 is raised to 5, while 6 stays 6 and is not
    // rounded to a multiple of five.
    EXPECT_EQ(eventChanges::newEventMinutes(3), 5);
    EXPECT_EQ(eventChanges::newEventMinutes(6), 6);
}

TEST(EventChangeRules, NewEventTakesTheDefaults) {
    test::ModelFixture f(berlin(3, 20, 14, 20));
    f.store().saveSource(Source("google-1", SourceKind::google, std::nullopt, "", true, 15));
    // The read-only calendar comes first both in the list and by name, so taking simply the first
    // one would give "ro". The new event must get "w", the one that can be written to.
    f.store().setCalendars({{"google-1|ro", "google-1", "ro", "A read-only", std::nullopt, true, true},
                            {"google-1|w", "google-1", "w", "B writable", std::nullopt, true, false}},
                           "google-1");
    f.model->sources().reload();
    f.preferences.set(pref::dataSource, "google-1");
    f.preferences.set(pref::defaultDuration, 45);
    f.preferences.set(pref::defaultCategory, "Work");
    f.preferences.set(pref::defaultTimeZone, "Asia/Tokyo");
    f.preferences.set(pref::activityTypes, "Call\nMeeting");
    f.preferences.set(pref::defaultActivity, "Meeting");
    // The category has to exist in the store for the default to be used; the name "Gone" further
    // down, which was never added, yields no category.
    f.store().ensureCategories({"Work"});
    // Without a day the event falls on the fixture's today. Its clock stands at 14:20, so the
    // start is 15:00 and the preferred 45 minutes end it at 15:45.
    const CalendarEvent event = f.model->editing().newEvent(std::nullopt);
    EXPECT_EQ(event.start, berlin(3, 20, 15));
    EXPECT_EQ(event.end, berlin(3, 20, 15, 45));
    EXPECT_EQ(event.sourceId, "google-1");
    EXPECT_EQ(event.eventTZ, "Asia/Tokyo");
    EXPECT_EQ(event.categories, std::vector<std::string>{"Work"});
    EXPECT_EQ(event.activityType, "Meeting");
    EXPECT_EQ(event.calendarRemoteId, "w");

    // Stored texts that name no zone, category or activity type read as the defaults.
    f.preferences.set(pref::defaultTimeZone, "Mars/Olympus");
    f.preferences.set(pref::defaultCategory, "Gone");
    // "Juggling" is not among the stored types, Call and Meeting. The result is an empty type, not
    // the first of the list and not the "Meeting" chosen before.
    f.preferences.set(pref::defaultActivity, "Juggling");
    const CalendarEvent unchecked = f.model->editing().newEvent(std::nullopt);
    EXPECT_EQ(unchecked.eventTZ, "Europe/Berlin");
    EXPECT_TRUE(unchecked.categories.empty());
    EXPECT_EQ(unchecked.activityType, "");
}

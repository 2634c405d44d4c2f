// The alarm scheduler on a fake clock: fire times, request ids, the 60-request cap and 7-day
// horizon, posting when due, notification texts, the due list, and the action answers.
#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/AppModel.h"
#include "App/Model/DueAlarms.h"
#include "App/Model/EditScope.h"
#include "App/Model/EventEditing.h"
#include "App/Preferences/PreferenceKeys.h"
#include "QtSupport/AlarmFixture.h"
#include "Store/CalendarStore.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using test::AlarmFixture;
using test::berlin;
using test::local;

// Checks the scheduler's arithmetic directly and its behaviour through a fixture whose clock
// starts at 13:00 Berlin time on 20 March 2024. A typical test adds events, calls rebuild(), moves
// clockNow and then calls postDue() or reschedule(). The outcome is read from the scheduled list,
// the notifications the fake center recorded, the model's due list and the names of opened
// windows. Work left for a later turn of the event loop, such as opening the Alarms window,
// happens only when runPosted() is called.
TEST(AlarmFireDate, TimedCountsBackFromTheStartAllDayCountsIntoTheLocalDay) {
    EventInstance timed;
    timed.start = local(21, 10);
    EventInstance allDay;
    allDay.isAllDay = true;
    allDay.displayDay = DayKey::from(2024, 3, 21);
    // Noon UTC is 13:00 in Berlin. Counting 540 minutes from it would give 04:00 or 22:00, so
    // neither can be mistaken for the expected 09:00.
    allDay.start = allDay.displayDay.noonUTC();

    struct Case {
        const EventInstance* instance;
        int minutes;
        std::optional<Instant> fire;
    };
    // The same number runs in opposite directions: 15 minutes before 10:00 is 9:45, but 540
    // minutes into the day is 9:00. Zero is a real alarm in both kinds of event, and only -1 means
    // none.
    const Case cases[] = {
        {&timed, 15, local(21, 9, 45)}, {&timed, 0, local(21, 10)},  {&timed, -1, std::nullopt},
        {&allDay, 540, local(21, 9)}, // 08:00 UTC: the local midnight, not the stored noon
        {&allDay, 0, local(21, 0)},     {&allDay, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlarmScheduler::fireDate(c.minutes, *c.instance, berlin()), c.fire) << c.minutes;
    }
}

TEST(AlarmFireDate, AllDayFiresAtTheWallClockTimeOnTheDaysDaylightSavingBeginsAndEnds) {
    // Berlin's days of 23 and 25 hours in 2024, with an ordinary day on either side.
    struct Case {
        DayKey day;
        int minutes;
        LocalDateTime fire;
    };
    // Adding elapsed minutes to local midnight would fail here. On 31 March the clock skips an
    // hour, so 540 minutes would end at 10:00 and 1410 at 00:30 the next day; on 27 October they
    // would end at 8:00 and 22:30.
    const Case cases[] = {
        {.day = DayKey::from(2024, 3, 30), .minutes = 540, .fire = {2024, 3, 30, 9, 0, 0, 0}},
        {.day = DayKey::from(2024, 3, 31), .minutes = 540, .fire = {2024, 3, 31, 9, 0, 0, 0}},
        {.day = DayKey::from(2024, 3, 31), .minutes = 1410, .fire = {2024, 3, 31, 23, 30, 0, 0}},
        {.day = DayKey::from(2024, 10, 27), .minutes = 540, .fire = {2024, 10, 27, 9, 0, 0, 0}},
        {.day = DayKey::from(2024, 10, 27), .minutes = 1410, .fire = {2024, 10, 27, 23, 30, 0, 0}},
        {.day = DayKey::from(2024, 10, 28), .minutes = 540, .fire = {2024, 10, 28, 9, 0, 0, 0}},
        // Past one day: on into the next, still by the wall clock.
        {.day = DayKey::from(2024, 3, 30), .minutes = 1440 + 540, .fire = {2024, 3, 31, 9, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EventInstance allDay;
        allDay.isAllDay = true;
        allDay.displayDay = c.day;
        allDay.start = c.day.noonUTC();
        const std::optional<Instant> fire = AlarmScheduler::fireDate(c.minutes, allDay, berlin());
        ASSERT_TRUE(fire) << c.day.text();
        // Comparing the local date and time, not an instant, keeps UTC offsets out of the expected
        // values.
        EXPECT_EQ(berlin().split(*fire), c.fire) << c.day.text() << " +" << c.minutes;
    }
}

TEST(AlarmRequestIds, EventIdBarAndWholeSecondsTruncatedTowardZero) {
    EXPECT_EQ(AlarmScheduler::requestId(42, instantFromMillis(1710928800000)), "42|1710928800");
    EXPECT_EQ(AlarmScheduler::requestId(7, instantFromMillis(1710928800999)), "7|1710928800");
    // Rounding down would give -2; before 1970 the two ways of dropping the fraction differ.
    EXPECT_EQ(AlarmScheduler::requestId(7, instantFromMillis(-1500)), "7|-1");

    // Parsing restores the start only to the whole second, since the id carries no milliseconds.
    const auto parsed = AlarmScheduler::parseRequestId("42|1710928800");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, 42);
    EXPECT_EQ(parsed->second, instantFromMillis(1710928800000));
    // A missing half, a letter, trailing characters, a third part and a leading space are all
    // refused. The last number still fits 64 bits as seconds, but not once multiplied by 1000 to
    // milliseconds.
    for (const char* bad : {"42", "|1", "1|", "a|1", "1|2x", "1|2|3", " 1|2", "1|99999999999999999"}) {
        EXPECT_FALSE(AlarmScheduler::parseRequestId(bad)) << bad;
    }
}

// "Later" is added first, so the expected order can only come from sorting by fire time, not from
// the order of adding.
TEST(AlarmSchedule, NextSevenDaysByFireTimeAndLaterOnesOnALaterReschedule) {
    AlarmFixture f;
    const std::int64_t later = f.add("Later", local(20, 16), 15);  // fires 15:45
    const std::int64_t sooner = f.add("Sooner", local(20, 14), 0); // fires 14:00
    const std::int64_t eightDays = f.add("Far", local(28, 14), 0); // 8 days and an hour ahead
    f.add("No alarm", local(20, 15), -1);
    f.rebuild();
    // The ids carry the start of the event, not the fire time: "Later" fires at 15:45 but its id
    // holds 16:00.
    EXPECT_EQ(f.scheduledIds(),
              (std::vector<std::string>{f.id(sooner, local(20, 14)), f.id(later, local(20, 16))}));
    EXPECT_EQ(f.alarms->scheduled().front().fire, local(20, 14));
    // The timer sleeps at most a minute at a time.
    EXPECT_EQ(f.alarms->nextWake(), local(20, 13, 1));

    // From 13:00 on the 22nd the week reaches 13:00 on the 29th, which takes in the alarm of the
    // 28th. The two alarms of the 20th are past and leave the waiting list.
    f.clockNow = local(22, 13);
    f.alarms->reschedule();
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(eightDays, local(28, 14))}));
}

TEST(AlarmSchedule, OnlyTheSixtyEarliestAreKept) {
    AlarmFixture f;
    std::vector<std::string> expected;
    for (int i = 0; i < 70; ++i) { // every two hours: 140 hours, all within the week
        const Instant start = local(20, 14) + std::chrono::hours{2 * i};
        const std::int64_t id = f.add("Call " + std::to_string(i), start, 0);
        // Events are added in ascending fire time, so the first sixty are the ones to keep. The
        // last of the seventy fires 139 hours from now, inside the 168 of the horizon, so only the
        // cap can account for the ten that are missing.
        if (i < 60) {
            expected.push_back(f.id(id, start));
        }
    }
    f.rebuild();
    EXPECT_EQ(f.scheduledIds(), expected);
}

TEST(AlarmSchedule, PostsEachNotificationWhenItsTimeComes) {
    AlarmFixture f;
    const std::int64_t id = f.add("Dentist", local(20, 14), 10); // fires 13:50
    f.rebuild();
    // At 13:00 the alarm is still 50 minutes away, so asking for due alarms early must post
    // nothing.
    f.alarms->postDue();
    EXPECT_TRUE(f.center.posted.empty());

    // One millisecond early is still too early, while the exact fire time below counts as due.
    // With less than a minute to go, the next wake is the fire time itself and not the one-minute
    // limit.
    f.clockNow = local(20, 13, 50) - 1ms;
    f.alarms->postDue();
    EXPECT_TRUE(f.center.posted.empty());
    EXPECT_EQ(f.alarms->nextWake(), local(20, 13, 50));

    f.clockNow = local(20, 13, 50);
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    // The body tells when the event starts, 2:00 PM, not when the alarm fired, 1:50 PM.
    EXPECT_EQ(f.center.posted[0], (AlarmNotification{f.id(id, local(20, 14)), "Dentist", "2:00 PM", true}));
    EXPECT_TRUE(f.alarms->scheduled().empty());
    // With nothing left to wait for there is no wake time at all, not even the one-minute one.
    EXPECT_FALSE(f.alarms->nextWake());
    // Posted while running: the due list has it and the Alarms window opens in the next turn.
    ASSERT_EQ(f.model->alarms().list().size(), 1u);
    // The due list keeps both times, first the start at 14:00 and then the fire time at 13:50. Its
    // last field is the location, empty here.
    EXPECT_EQ(f.model->alarms().list()[0], (DueAlarm{id, local(20, 14), local(20, 13, 50), "Dentist", ""}));
    f.scheduler->runPosted();
    EXPECT_EQ(f.windows, (std::vector<std::string>{"alarms"}));
}

TEST(AlarmSchedule, AnAlarmToldOfIsNotToldAgainWhenTheClockIsSetBack) {
    AlarmFixture f;
    const std::int64_t id = f.add("Dentist", local(20, 14), 10); // fires 13:50
    f.rebuild();
    f.clockNow = local(20, 13, 50);
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);

    // Set back a day: the fire time lies ahead again and is waited for, but not told twice.
    f.clockNow = local(19, 13, 50);
    // The reschedule builds the waiting list afresh, so the knowledge that this alarm was already
    // told must outlive that list.
    f.alarms->reschedule();
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(id, local(20, 14))}));
    f.clockNow = local(20, 13, 50);
    // The fire time is reached a second time, yet the count of posted notifications stays at one.
    f.alarms->postDue();
    EXPECT_EQ(f.center.posted.size(), 1u);
}

TEST(AlarmSchedule, WithoutANotificationServiceTheDueListStillWorks) {
    AlarmFixture f;
    // Switched off before the alarm is handled. The due list must follow from the fire time alone
    // and not from a notification having been posted.
    f.center.available = false;
    f.add("Dentist", local(20, 14), 60); // fires now
    f.rebuild();
    f.alarms->postDue();
    EXPECT_TRUE(f.center.posted.empty());
    EXPECT_EQ(f.model->alarms().list().size(), 1u);
}

TEST(AlarmNotificationText, TitleAndBodyFollowPrivacyLocationAndClock) {
    AlarmFixture f;
    struct Case {
        bool isPrivate;
        bool showPrivate;
        bool use24Hour;
        bool allDay;
        std::string location;
        std::string title;
        std::string body;
    };
    // The fourth row shows that an all-day event leaves out its location even when it isn't
    // private. The fifth and sixth differ only in the preference, so the event's private flag
    // alone hides nothing.
    const Case cases[] = {
        {false, false, false, false, "Room 1", "Lunch", "2:30 PM \u00B7 Room 1"},
        {false, false, true, false, "Room 1", "Lunch", "14:30 \u00B7 Room 1"},
        {false, false, false, false, "", "Lunch", "2:30 PM"},
        {false, false, false, true, "Room 1", "Lunch", "All day"},
        // Hidden private events tell neither what nor where.
        {true, false, false, false, "Room 1", "Private event", "2:30 PM"},
        {true, true, false, false, "Room 1", "Lunch", "2:30 PM \u00B7 Room 1"},
        {true, false, false, true, "Room 1", "Private event", "All day"},
    };
    for (const Case& c : cases) {
        // Both preferences are set again for each row on the same scheduler, so the text must
        // follow their present values and not those at construction.
        f.preferences.set(pref::showPrivate, c.showPrivate);
        f.preferences.set(pref::use24Hour, c.use24Hour);
        // Built by hand and never scheduled: notification() has to work from the alarm it is given
        // and the preferences, without looking the event up in the store.
        AlarmScheduler::PendingAlarm alarm;
        alarm.instance.eventId = 5;
        alarm.instance.subject = "Lunch";
        alarm.instance.start = local(21, 14, 30);
        alarm.instance.isPrivate = c.isPrivate;
        alarm.instance.isAllDay = c.allDay;
        alarm.location = c.location;
        const AlarmNotification note = f.alarms->notification(alarm);
        EXPECT_EQ(note.title, c.title) << c.body;
        EXPECT_EQ(note.body, c.body) << c.title;
        // Hiding the subject must not change the id, because the answer to the notification is
        // matched by it.
        EXPECT_EQ(note.requestId, f.id(5, local(21, 14, 30)));
    }
    // An empty alarm is enough here, since only the sound flag is looked at and it comes from the
    // preference.
    f.preferences.set(pref::alarmSound, false);
    EXPECT_FALSE(f.alarms->notification({}).sound);
}

TEST(AlarmDueList, TheLastTwentyFourHoursAndTheWindowOnlyWhenTheListGrows) {
    AlarmFixture f;
    // 15:00 less 60 minutes is 14:00 on the 19th, an hour inside the limit. The next event fired
    // at 12:00, an hour outside it.
    const std::int64_t recent = f.add("Recent", local(19, 15), 60); // fired 23 hours ago
    f.add("Old", local(19, 13), 60);                                // fired 25 hours ago
    int changes = 0;
    // Connected before rebuild(), so the first filling of the list is counted as well.
    QObject::connect(&f.model->alarms(), &DueAlarms::changed, [&] { ++changes; });
    f.rebuild();
    ASSERT_EQ(f.model->alarms().list().size(), 1u);
    EXPECT_EQ(f.model->alarms().list()[0].eventId, recent);
    // The window is already open here without runPosted(), unlike after a plain reschedule() in
    // the next test.
    EXPECT_EQ(f.windows, (std::vector<std::string>{"alarms"}));
    EXPECT_EQ(changes, 1);

    // An equal list must neither emit changed() nor open the window again; otherwise each refresh
    // would bring back a window the user had closed.
    f.alarms->refreshDue(); // same result: untouched
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.windows.size(), 1u);

    // The new alarm fires at 13:00, which is now, so the list does grow to two. With this
    // preference off, the growth opens no window.
    f.preferences.set(pref::alarmWindowOnTop, false);
    f.add("Now", local(20, 13, 30), 30);
    f.rebuild();
    EXPECT_EQ(f.model->alarms().list().size(), 2u);
    EXPECT_EQ(f.windows.size(), 1u);
}

TEST(AlarmDueList, TheWindowOpensInTheNextTurnAfterTheSchedulersWork) {
    // A window shown in the middle of the scheduler's work stays black until that work ends:
    // it opens in a later turn of the event loop, when the lists are complete.
    struct Case {
        const char* name;
        bool dismissedMeanwhile;
        std::vector<std::string> windows;
    };
    for (const Case& c :
         {Case{.name = "due", .dismissedMeanwhile = false, .windows = {"alarms"}},
          Case{.name = "dismissed before the turn ended", .dismissedMeanwhile = true, .windows = {}}}) {
        SCOPED_TRACE(c.name);
        AlarmFixture f;
        const std::int64_t standup = f.add("Standup", local(20, 14), 10); // fires 13:50
        const std::int64_t review = f.add("Review", local(21, 9), 0);     // fires tomorrow
        f.rebuild();
        ASSERT_TRUE(f.model->alarms().list().empty());

        // The clock jumps over the fire time of 13:50 and postDue() isn't called. The reschedule
        // alone must move the standup from the waiting alarms to the due list.
        f.clockNow = local(20, 13, 55);
        f.alarms->reschedule();
        ASSERT_EQ(f.model->alarms().list().size(), 1u);
        EXPECT_EQ(f.model->alarms().list()[0].eventId, standup);
        EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(review, local(21, 9))}));
        // The list is complete at this point, but the opening is only queued.
        EXPECT_TRUE(f.windows.empty());
        // Dismissing empties the due list while the opening is still queued. The queued step must
        // look at the list again when it runs, or it would open a window with nothing in it.
        if (c.dismissedMeanwhile) {
            f.alarms->dismissAll();
        }
        f.scheduler->runPosted();
        EXPECT_EQ(f.windows, c.windows);
    }
}

// At start the scheduler reads the index on a worker and publishes in a later turn; a
// reschedule in between makes that read stale.
TEST(AlarmSchedule, TheStartsReadRunsAsideAndARescheduleMeanwhileWins) {
    for (const bool dismissedMeanwhile : {false, true}) {
        SCOPED_TRACE(dismissedMeanwhile ? "dismissed and rescheduled before the read came back" : "read");
        AlarmFixture f;
        const std::int64_t due = f.add("Due", local(20, 13, 30), 60);
        const std::int64_t waiting = f.add("Waiting", local(20, 15), 0);
        f.rebuild();
        // rebuild() has already filled the due list. Emptying it means that whatever appears later
        // comes from the read that setUp() starts.
        f.model->alarms().set({});
        f.alarms->setUp();
        // Waits until the worker has finished, so the result exists but can't be published before
        // runPosted(). The order of events is then the same on each run.
        f.model->services().waitForBackgroundWork();
        EXPECT_TRUE(f.model->alarms().list().empty()); // not on the GUI thread yet
        if (dismissedMeanwhile) {
            // The dismissal is stored after the worker's read, so that read still holds the alarm
            // as due. The fire time of 12:30 is the start at 13:30 less 60 minutes.
            f.store().setAlarmStates({{.eventId = due,
                                       .fire = local(20, 12, 30),
                                       .instanceStart = local(20, 13, 30),
                                       .state = AlarmRecord::State::dismissed,
                                       .snoozeUntil = std::nullopt}});
            f.alarms->reschedule();
        }
        // Delivers the worker's result. In the second round it is older than the reschedule and
        // must be dropped; publishing it would bring the dismissed alarm back.
        f.scheduler->runPosted();
        ASSERT_EQ(f.model->alarms().list().size(), dismissedMeanwhile ? 0u : 1u);
        if (!dismissedMeanwhile) {
            EXPECT_EQ(f.model->alarms().list()[0].eventId, due);
        }
        // The waiting alarm must be there in both rounds, whichever of the two reads supplied it.
        EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(waiting, local(20, 15))}));
    }
}

// A save reads again only the alarms of the events it wrote (and of the hours the week ahead
// gained since the last reschedule): what it leaves must be what a full reschedule makes.
TEST(AlarmSchedule, ASaveLeavesWhatARescheduleWouldMake) {
    struct Events {
        std::int64_t due;     // fired at 12:30
        std::int64_t waiting; // fires at 15:00
        std::int64_t standup; // daily at 9:00 from the 18th, fires at 8:50
        std::int64_t weekEnd; // fires on the 27th at 13:20, just beyond the week ahead
        std::int64_t other;   // fires at 16:00, never written
    };
    // Gives a copy of the event as stored now. The edits below change one copy and pass a second,
    // unchanged one as the original. The id must exist, since the result is dereferenced
    // unchecked.
    const auto stored = [](AlarmFixture& f, std::int64_t id) { return *f.store().event(id); };
    // Each case is one write that touches a different part of the two lists. The checks after it
    // are shared, so a new case needs only a write and, where time matters, a shift of the clock.
    const struct {
        const char* name;
        std::chrono::minutes later; // the clock moves on before the save
        std::function<void(AlarmFixture&, const Events&)> write;
    } cases[] = {
        {.name = "a waiting alarm moved later",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.waiting);
                 // The alarm stays in the waiting list but moves from first to behind the one at
                 // 16:00, so its old entry must go and the new one be put in by fire time.
                 event.start = local(21, 11);
                 event.end = event.start + 1h;
                 f.model->editing().save(event, stored(f, c.waiting), std::nullopt, EditScope::allEvents);
             }},
        {.name = "a due alarm moved out of the due list",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.due);
                 // The fire time moves from 12:30 today to 9:00 on the 22nd, an hour before the
                 // new start. The alarm must leave the due list and join the waiting ones.
                 event.start = local(22, 10);
                 event.end = event.start + 1h;
                 f.model->editing().save(event, stored(f, c.due), std::nullopt, EditScope::allEvents);
             }},
        {.name = "a new event whose alarm is due at once",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events&) {
                 CalendarEvent event("Just now", local(20, 13, 30), local(20, 14), false);
                 // 13:30 less 45 minutes is 12:45, a quarter of an hour ago, so the alarm goes
                 // straight to the due list without ever having waited.
                 event.alarmMins = 45;
                 f.model->editing().save(event, std::nullopt, std::nullopt, EditScope::allEvents);
             }},
        {.name = "a due event deleted",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 // The event can no longer be read from the store after this, so its entry must be
                 // removed by its id alone.
                 f.model->editing().deleteEvent(stored(f, c.due), std::nullopt, EditScope::allEvents);
             }},
        {.name = "an alarm taken off",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.waiting);
                 // The event stays and only its alarm goes, so finding the event in the store
                 // isn't reason enough to keep its entry.
                 event.alarmMins = -1;
                 f.model->editing().save(event, stored(f, c.waiting), std::nullopt, EditScope::allEvents);
             }},
        {.name = "one occurrence of a daily series moved",
         .later = 0min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.standup);
                 event.start = local(22, 11);
                 event.end = event.start + 15min;
                 // local(22, 9) names the occurrence by its original start. Only that day's alarm
                 // moves, from 8:50 to 10:50; those of the other days in the week must stay.
                 f.model->editing().save(event, stored(f, c.standup), local(22, 9), EditScope::thisEvent);
             }},
        {.name = "half an hour later: the week ahead gained an alarm",
         .later = 30min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.waiting);
                 // The new name doesn't touch the week-end event. At 13:30 the week ahead reaches
                 // 13:30 on the 27th, so its alarm at 13:20 can enter only through the hours
                 // gained.
                 event.subject = "Renamed";
                 f.model->editing().save(event, stored(f, c.waiting), std::nullopt, EditScope::allEvents);
             }},
        {.name = "two hours later: everything read again",
         .later = 120min,
         .write =
             [&](AlarmFixture& f, const Events& c) {
                 CalendarEvent event = stored(f, c.due);
                 // At 15:00 the waiting alarm has come due too, so the result must change beyond
                 // the renamed event.
                 event.subject = "Renamed";
                 f.model->editing().save(event, stored(f, c.due), std::nullopt, EditScope::allEvents);
             }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmFixture f;
        Events calendar{.due = f.add("Due", local(20, 13, 30), 60),
                        .waiting = f.add("Waiting", local(20, 15), 0),
                        .standup = 0,
                        .weekEnd = f.add("Week end", local(27, 13, 20), 0),
                        .other = f.add("Other", local(20, 16), 0)};
        CalendarEvent standup("Standup", local(18, 9), local(18, 9, 15), false);
        // A series needs its rule set before it is saved, so this event goes to the store directly
        // and its id is filled in afterwards.
        standup.rrule = "FREQ=DAILY";
        standup.alarmMins = 10;
        calendar.standup = *f.store().save(standup).autoid;
        f.rebuild();
        // Guards the comparison below: two empty due lists would be equal and prove nothing.
        ASSERT_FALSE(f.model->alarms().list().empty());

        // The clock moves between the rebuild and the save, so the scheduler's last reading is
        // already that old when the save arrives.
        f.clockNow += c.later;
        c.write(f, calendar);
        f.scheduler->runPosted();
        // Both results are copied before the full reschedule, which replaces them and then serves
        // as the standard to compare with.
        const std::vector<DueAlarm> due = f.model->alarms().list();
        const auto scheduled = f.alarms->scheduled();
        f.alarms->reschedule();
        EXPECT_EQ(due, f.model->alarms().list());
        EXPECT_EQ(scheduled, f.alarms->scheduled());
        // Makes sure this case tests what it is meant to: the week-end alarm must be present, and
        // last, because the standup of the same day fires at 8:50.
        if (c.later == 30min) {
            EXPECT_EQ(scheduled.back().notification.requestId, f.id(calendar.weekEnd, local(27, 13, 20)));
        }
    }
}

TEST(AlarmSchedule, ASaveDoesNotReadTheOtherAlarmsAgain) {
    AlarmFixture f;
    const std::int64_t saved = f.add("Saved", local(20, 15), 0);
    const std::int64_t other = f.add("Other", local(20, 16), 0);
    f.rebuild();
    ASSERT_EQ(f.scheduledIds(),
              (std::vector<std::string>{f.id(saved, local(20, 15)), f.id(other, local(20, 16))}));
    // Behind the scheduler's back: only a full reschedule sees it.
    f.store().setAlarmStates({{.eventId = other,
                               .fire = local(20, 16),
                               .instanceStart = local(20, 16),
                               .state = AlarmRecord::State::dismissed,
                               .snoozeUntil = std::nullopt}});
    CalendarEvent event = *f.store().event(saved);
    // Moving the start from 15:00 to 17:00 puts the saved alarm behind the other one, so the
    // waiting list must also be put in order again.
    event.start = local(20, 17);
    event.end = event.start + 1h;
    f.model->editing().save(event, *f.store().event(saved), std::nullopt, EditScope::allEvents);
    f.scheduler->runPosted();
    // The other alarm is still listed although the store already has it as dismissed. That stale
    // entry is the proof that the save didn't read it.
    EXPECT_EQ(f.scheduledIds(),
              (std::vector<std::string>{f.id(other, local(20, 16)), f.id(saved, local(20, 17))}));
    // A full reschedule reads the stored states, so the dismissed alarm now goes.
    f.alarms->reschedule();
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(saved, local(20, 17))}));
}

TEST(AlarmActions, SnoozeComesBackAfterItsMinutesAndDismissEndsIt) {
    AlarmFixture f;
    const std::int64_t id = f.add("Standup", local(20, 13, 10), 10); // fires now
    f.rebuild();
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    const std::string request = f.id(id, local(20, 13, 10));

    // Five minutes from the present 13:00 give 13:05. The answer is recorded in the store under
    // the event and its start.
    f.center.choose(request, NotificationCenter::snoozeAction); // SnoozeMinutes: 5
    auto record = f.store().alarmState(id, local(20, 13, 10));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, AlarmRecord::State::snoozed);
    EXPECT_EQ(record->snoozeUntil, local(20, 13, 5));
    EXPECT_TRUE(f.model->alarms().list().empty());
    // A snoozed alarm waits under the same request id, because the id is made from the event and
    // its start, and neither has changed.
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{request}));

    f.clockNow = local(20, 13, 5);
    // The alarm was told once already, but a snooze asks for it again: the rule against telling
    // twice must not hold it back.
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 2u);
    EXPECT_EQ(f.model->alarms().list().size(), 1u);

    f.center.choose(request, NotificationCenter::dismissAction);
    record = f.store().alarmState(id, local(20, 13, 10));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, AlarmRecord::State::dismissed);
    EXPECT_TRUE(f.model->alarms().list().empty());
    EXPECT_TRUE(f.alarms->scheduled().empty());
    // The fire time is only half an hour old, well inside the 24 hours of the due list, so it is
    // the stored dismissal that keeps the alarm out.
    f.clockNow = local(20, 13, 30);
    f.alarms->reschedule();
    EXPECT_TRUE(f.model->alarms().list().empty());
    EXPECT_TRUE(f.alarms->scheduled().empty());
}

// One answer amid many due alarms updates the due list and the waiting notifications without
// reading every alarm again (a thousand due made each answer take half a second); what it
// leaves must be what a full reschedule makes of the same alarm states.
TEST(AlarmActions, OneAnswerLeavesWhatARescheduleWouldMake) {
    const struct {
        const char* name;
        int waiting; // alarms firing later this week, besides the three due now
        bool snooze;
        // Counted from 13:00. With two waiting, 90 minutes gives 14:30, between 14:00 and 16:00.
        // With sixty waiting, 30 minutes gives 13:30, ahead of them all, and six days gives 13:00
        // on the 26th, after the last one at 12:00 on the 25th, so the cap leaves it out.
        std::optional<int> minutes;
    } cases[] = {
        {.name = "dismissed", .waiting = 2, .snooze = false, .minutes = std::nullopt},
        {.name = "snoozed: it waits among the others", .waiting = 2, .snooze = true, .minutes = 90},
        {.name = "snoozed past a week: it does not wait",
         .waiting = 2,
         .snooze = true,
         .minutes = 8 * 24 * 60},
        {.name = "snoozed with sixty waiting: it takes its place, the last one goes",
         .waiting = 60,
         .snooze = true,
         .minutes = 30},
        {.name = "snoozed after all sixty waiting", .waiting = 60, .snooze = true, .minutes = 6 * 24 * 60},
        {.name = "dismissed with sixty waiting", .waiting = 60, .snooze = false, .minutes = std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlarmFixture f;
        for (int i = 0; i < 3; ++i) { // fired at 12:10, 12:20 and 12:30
            f.add("Due " + std::to_string(i), local(20, 13, 10 * (i + 1)), 60);
        }
        for (int i = 0; i < c.waiting; ++i) { // every two hours from 14:00
            f.add("Later " + std::to_string(i), local(20, 14) + std::chrono::hours{2 * i}, 0);
        }
        f.rebuild();
        ASSERT_EQ(f.model->alarms().list().size(), 3u);
        // The middle one of three is answered, so the entries on both sides of it must survive in
        // their order.
        const DueAlarm answered = f.model->alarms().list()[1];
        if (c.snooze) {
            f.alarms->snooze(answered, c.minutes);
        } else {
            f.alarms->dismiss(answered);
        }
        const std::vector<DueAlarm> due = f.model->alarms().list();
        const auto scheduled = f.alarms->scheduled();
        // Dismissed or snoozed, the answered alarm leaves the due list at once, even where the
        // snooze is too long for it to wait.
        EXPECT_EQ(due.size(), 2u);
        // Works from the states the answer stored. Equal lists therefore show both that the
        // shortcut was right and that the answer was saved.
        f.alarms->reschedule();
        EXPECT_EQ(due, f.model->alarms().list());
        EXPECT_EQ(scheduled, f.alarms->scheduled());
    }
}

TEST(AlarmActions, OpenDismissesAndOpensTheEditorOnTheOccurrence) {
    AlarmFixture f;
    const std::int64_t id = f.add("Review", local(20, 13), 0);
    f.rebuild();
    // rebuild() may have opened the Alarms window, since this alarm is due at 13:00, which is now.
    // Clearing the record leaves only what the steps below open.
    f.windows.clear();
    f.clockNow = local(20, 13);
    f.alarms->reschedule();
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    f.center.choose(f.id(id, local(20, 13)), NotificationCenter::openAction);
    // Opening counts as an answer too: without the dismissal the alarm would stay due behind the
    // editor.
    EXPECT_EQ(f.store().alarmState(id, local(20, 13))->state, AlarmRecord::State::dismissed);
    ASSERT_FALSE(f.windows.empty());
    // The editor is given the start in milliseconds besides the event id, since for a repeating
    // event the id alone wouldn't tell which occurrence is meant.
    EXPECT_EQ(f.windows.back(),
              "editor " + std::to_string(id) + " " + std::to_string(millisSinceEpoch(local(20, 13))));
}

TEST(AlarmActions, SnoozeLengthFromThePreferenceAtLeastOneMinuteOrAsGiven) {
    AlarmFixture f;
    const std::int64_t id = f.add("Call", local(20, 13), 0);
    // Made by hand without a rebuild(), so snooze() must store its record from the alarm it is
    // given, whether or not that alarm is in the due list.
    const DueAlarm alarm{id, local(20, 13), local(20, 13), "Call", ""};
    // Zero would end the snooze at the moment it begins; it is raised to one minute, so the alarm
    // returns at 13:01.
    f.preferences.set(pref::snoozeMinutes, 0);
    f.alarms->snooze(alarm);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13))->snoozeUntil, local(20, 13, 1));
    // A given length takes the place of the preference, and the second snooze replaces the record
    // of the first: 13:15, counted from now and not from 13:01.
    f.alarms->snooze(alarm, 15);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13))->snoozeUntil, local(20, 13, 15));
}

TEST(AlarmActions, AnswersForNotificationsNotPostedHereAreIgnored) {
    AlarmFixture f;
    const std::int64_t id = f.add("Standup", local(20, 13, 10), 10);
    f.rebuild();
    const std::string request = f.id(id, local(20, 13, 10));
    // A valid id of a real alarm that was never posted, an unknown event, and junk.
    f.center.choose(request, NotificationCenter::dismissAction);
    // Well formed, with a start at 14:00 today, but for an event that doesn't exist. Being
    // readable must not be enough for an id to be acted on.
    f.center.choose("999|1710939600", NotificationCenter::dismissAction);
    f.center.choose("not an id", NotificationCenter::openAction);
    // No record at all may have been written, neither for the real alarm nor for the unknown
    // event.
    EXPECT_FALSE(f.store().alarmState(id, local(20, 13, 10)));
    EXPECT_FALSE(f.store().alarmState(999, instantFromMillis(1710939600000)));
    // The Alarms window comes from the alarm being due since 13:00, not from the answers.
    EXPECT_TRUE(std::find(f.windows.begin(), f.windows.end(), "alarms") != f.windows.end());
    EXPECT_EQ(f.windows.size(), 1u); // no editor

    // Once answered, a second answer to the same notification does nothing more.
    f.alarms->postDue();
    f.center.choose(request, NotificationCenter::snoozeAction);
    // The notification was used up by the snooze. Had this second answer counted, the state below
    // would be dismissed.
    f.center.choose(request, NotificationCenter::dismissAction);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13, 10))->state, AlarmRecord::State::snoozed);
}

} // namespace
} // namespace harbinet

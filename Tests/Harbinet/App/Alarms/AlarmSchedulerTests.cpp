// The alarm scheduler on a fake clock: fire times, request ids, the 60-request cap and 7-day
// horizon, posting when due, notification texts, the due list, and the action answers.
#include "App/Alarms/AlarmScheduler.h"
#include "App/Model/DueAlarms.h"
#include "App/Preferences/PreferenceKeys.h"
#include "QtSupport/AlarmFixture.h"

#include <chrono>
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

TEST(AlarmFireDate, TimedCountsBackFromTheStartAllDayCountsIntoTheLocalDay) {
    EventInstance timed;
    timed.start = local(21, 10);
    EventInstance allDay;
    allDay.isAllDay = true;
    allDay.displayDay = DayKey::from(2024, 3, 21);
    allDay.start = allDay.displayDay.noonUTC();

    struct Case {
        const EventInstance* instance;
        int minutes;
        std::optional<Instant> fire;
    };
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
        EXPECT_EQ(berlin().split(*fire), c.fire) << c.day.text() << " +" << c.minutes;
    }
}

TEST(AlarmRequestIds, EventIdBarAndWholeSecondsTruncatedTowardZero) {
    EXPECT_EQ(AlarmScheduler::requestId(42, instantFromMillis(1710928800000)), "42|1710928800");
    EXPECT_EQ(AlarmScheduler::requestId(7, instantFromMillis(1710928800999)), "7|1710928800");
    EXPECT_EQ(AlarmScheduler::requestId(7, instantFromMillis(-1500)), "7|-1");

    const auto parsed = AlarmScheduler::parseRequestId("42|1710928800");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, 42);
    EXPECT_EQ(parsed->second, instantFromMillis(1710928800000));
    for (const char* bad : {"42", "|1", "1|", "a|1", "1|2x", "1|2|3", " 1|2", "1|99999999999999999"}) {
        EXPECT_FALSE(AlarmScheduler::parseRequestId(bad)) << bad;
    }
}

TEST(AlarmSchedule, NextSevenDaysByFireTimeAndLaterOnesOnALaterReschedule) {
    AlarmFixture f;
    const std::int64_t later = f.add("Later", local(20, 16), 15);  // fires 15:45
    const std::int64_t sooner = f.add("Sooner", local(20, 14), 0); // fires 14:00
    const std::int64_t eightDays = f.add("Far", local(28, 14), 0); // 8 days and an hour ahead
    f.add("No alarm", local(20, 15), -1);
    f.rebuild();
    EXPECT_EQ(f.scheduledIds(),
              (std::vector<std::string>{f.id(sooner, local(20, 14)), f.id(later, local(20, 16))}));
    EXPECT_EQ(f.alarms->scheduled().front().fire, local(20, 14));
    // The timer sleeps at most a minute at a time.
    EXPECT_EQ(f.alarms->nextWake(), local(20, 13, 1));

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
    f.alarms->postDue();
    EXPECT_TRUE(f.center.posted.empty());

    f.clockNow = local(20, 13, 50) - 1ms;
    f.alarms->postDue();
    EXPECT_TRUE(f.center.posted.empty());
    EXPECT_EQ(f.alarms->nextWake(), local(20, 13, 50));

    f.clockNow = local(20, 13, 50);
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    EXPECT_EQ(f.center.posted[0], (AlarmNotification{f.id(id, local(20, 14)), "Dentist", "2:00 PM", true}));
    EXPECT_TRUE(f.alarms->scheduled().empty());
    EXPECT_FALSE(f.alarms->nextWake());
    // Posted while running: the due list has it and the Alarms window opens in the next turn.
    ASSERT_EQ(f.model->alarms().list().size(), 1u);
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
    f.alarms->reschedule();
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(id, local(20, 14))}));
    f.clockNow = local(20, 13, 50);
    f.alarms->postDue();
    EXPECT_EQ(f.center.posted.size(), 1u);
}

TEST(AlarmSchedule, WithoutANotificationServiceTheDueListStillWorks) {
    AlarmFixture f;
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
        f.preferences.set(pref::showPrivate, c.showPrivate);
        f.preferences.set(pref::use24Hour, c.use24Hour);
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
        EXPECT_EQ(note.requestId, f.id(5, local(21, 14, 30)));
    }
    f.preferences.set(pref::alarmSound, false);
    EXPECT_FALSE(f.alarms->notification({}).sound);
}

TEST(AlarmDueList, TheLastTwentyFourHoursAndTheWindowOnlyWhenTheListGrows) {
    AlarmFixture f;
    const std::int64_t recent = f.add("Recent", local(19, 15), 60); // fired 23 hours ago
    f.add("Old", local(19, 13), 60);                                // fired 25 hours ago
    int changes = 0;
    QObject::connect(&f.model->alarms(), &DueAlarms::changed, [&] { ++changes; });
    f.rebuild();
    ASSERT_EQ(f.model->alarms().list().size(), 1u);
    EXPECT_EQ(f.model->alarms().list()[0].eventId, recent);
    EXPECT_EQ(f.windows, (std::vector<std::string>{"alarms"}));
    EXPECT_EQ(changes, 1);

    f.alarms->refreshDue(); // same result: untouched
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.windows.size(), 1u);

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

        f.clockNow = local(20, 13, 55);
        f.alarms->reschedule();
        ASSERT_EQ(f.model->alarms().list().size(), 1u);
        EXPECT_EQ(f.model->alarms().list()[0].eventId, standup);
        EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{f.id(review, local(21, 9))}));
        EXPECT_TRUE(f.windows.empty());
        if (c.dismissedMeanwhile) {
            f.alarms->dismissAll();
        }
        f.scheduler->runPosted();
        EXPECT_EQ(f.windows, c.windows);
    }
}

TEST(AlarmActions, SnoozeComesBackAfterItsMinutesAndDismissEndsIt) {
    AlarmFixture f;
    const std::int64_t id = f.add("Standup", local(20, 13, 10), 10); // fires now
    f.rebuild();
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    const std::string request = f.id(id, local(20, 13, 10));

    f.center.choose(request, NotificationCenter::snoozeAction); // SnoozeMinutes: 5
    auto record = f.store().alarmState(id, local(20, 13, 10));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, AlarmRecord::State::snoozed);
    EXPECT_EQ(record->snoozeUntil, local(20, 13, 5));
    EXPECT_TRUE(f.model->alarms().list().empty());
    EXPECT_EQ(f.scheduledIds(), (std::vector<std::string>{request}));

    f.clockNow = local(20, 13, 5);
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 2u);
    EXPECT_EQ(f.model->alarms().list().size(), 1u);

    f.center.choose(request, NotificationCenter::dismissAction);
    record = f.store().alarmState(id, local(20, 13, 10));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, AlarmRecord::State::dismissed);
    EXPECT_TRUE(f.model->alarms().list().empty());
    EXPECT_TRUE(f.alarms->scheduled().empty());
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
        const DueAlarm answered = f.model->alarms().list()[1];
        if (c.snooze) {
            f.alarms->snooze(answered, c.minutes);
        } else {
            f.alarms->dismiss(answered);
        }
        const std::vector<DueAlarm> due = f.model->alarms().list();
        const auto scheduled = f.alarms->scheduled();
        EXPECT_EQ(due.size(), 2u);
        f.alarms->reschedule();
        EXPECT_EQ(due, f.model->alarms().list());
        EXPECT_EQ(scheduled, f.alarms->scheduled());
    }
}

TEST(AlarmActions, OpenDismissesAndOpensTheEditorOnTheOccurrence) {
    AlarmFixture f;
    const std::int64_t id = f.add("Review", local(20, 13), 0);
    f.rebuild();
    f.windows.clear();
    f.clockNow = local(20, 13);
    f.alarms->reschedule();
    f.alarms->postDue();
    ASSERT_EQ(f.center.posted.size(), 1u);
    f.center.choose(f.id(id, local(20, 13)), NotificationCenter::openAction);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13))->state, AlarmRecord::State::dismissed);
    ASSERT_FALSE(f.windows.empty());
    EXPECT_EQ(f.windows.back(),
              "editor " + std::to_string(id) + " " + std::to_string(millisSinceEpoch(local(20, 13))));
}

TEST(AlarmActions, SnoozeLengthFromThePreferenceAtLeastOneMinuteOrAsGiven) {
    AlarmFixture f;
    const std::int64_t id = f.add("Call", local(20, 13), 0);
    const DueAlarm alarm{id, local(20, 13), local(20, 13), "Call", ""};
    f.preferences.set(pref::snoozeMinutes, 0);
    f.alarms->snooze(alarm);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13))->snoozeUntil, local(20, 13, 1));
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
    f.center.choose("999|1710939600", NotificationCenter::dismissAction);
    f.center.choose("not an id", NotificationCenter::openAction);
    EXPECT_FALSE(f.store().alarmState(id, local(20, 13, 10)));
    EXPECT_FALSE(f.store().alarmState(999, instantFromMillis(1710939600000)));
    EXPECT_TRUE(std::find(f.windows.begin(), f.windows.end(), "alarms") != f.windows.end());
    EXPECT_EQ(f.windows.size(), 1u); // no editor

    // Once answered, a second answer to the same notification does nothing more.
    f.alarms->postDue();
    f.center.choose(request, NotificationCenter::snoozeAction);
    f.center.choose(request, NotificationCenter::dismissAction);
    EXPECT_EQ(f.store().alarmState(id, local(20, 13, 10))->state, AlarmRecord::State::snoozed);
}

} // namespace
} // namespace harbinet

// Guards the day view's texts and decisions: the all-day section's counts and link, block
// labels with contacts and privacy, time and duration texts, hour labels, the scroll row, the
// timed list's midnight edge and the event a double click on a row creates.
#include "Features/Day/DayLogic.h"
#include "Util/DayKey.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using dayLogic::AllDayLink;
using dayLogic::AllDaySection;

// In UTC there are no clock changes, so a minute offset from here reads directly as a clock time:
// 540 is 9:00.
const Instant logicMidnight = DayKey::from(2026, 12, 15).startIn(Calendar::utc());

// Negative minutes reach back into the day before: -60 is 23:00 on 14 December.
Instant logicAt(int minutes) {
    return logicMidnight + std::chrono::minutes{minutes};
}

TEST(DayLogic, AllDaySectionCounts) {
    struct Case {
        int count;
        int rows;
        bool expanded;
        bool printing;
        // The first number is the chips shown, the second those left out, and in each case they
        // add up to the count: 5 gives 2 and 3.
        AllDaySection expected;
    };
    const Case cases[] = {
        {5, 3, false, false, {2, 3, AllDayLink::more}}, // the last row gives way to the link
        {5, 3, true, false, {5, 0, AllDayLink::fewer}},
        {3, 3, false, false, {3, 0, AllDayLink::none}}, // exactly the rows: no link
        {3, 3, true, false, {3, 0, AllDayLink::none}},
        {2, 0, false, false, {0, 2, AllDayLink::more}}, // rows below 1 act as 1
        {2, 1, false, false, {0, 2, AllDayLink::more}},
        {5, 3, true, true, {5, 0, AllDayLink::none}}, // paper: everything, no link
    };
    // With more events than rows, the link takes up a row of its own: 5 events in 3 rows leave 2
    // chips and the link. With 1 row nothing but the link remains, so both events count as hidden.
    for (const Case& c : cases) {
        EXPECT_EQ(dayLogic::allDaySection(c.count, c.rows, c.expanded, c.printing), c.expected)
            << c.count << " in " << c.rows << (c.expanded ? " expanded" : "")
            << (c.printing ? " printing" : "");
    }
    // A true first argument overrides even a stored choice of false. Otherwise the choice decides,
    // and the third argument is used just where no choice has been made.
    EXPECT_TRUE(dayLogic::allDayExpanded(true, false, false));
    EXPECT_FALSE(dayLogic::allDayExpanded(false, false, true)); // the user's choice wins
    EXPECT_TRUE(dayLogic::allDayExpanded(false, std::nullopt, true));
    EXPECT_FALSE(dayLogic::allDayExpanded(false, std::nullopt, false));
}

TEST(DayLogic, LabelWithPrivacyAndContacts) {
    struct Case {
        std::string subject;
        std::string contacts;
        bool isPrivate;
        bool showPrivate;
        // Of the three formats tried, 1 puts a contact before the title; 0 and 2 give the bare
        // subject.
        int format;
        QString expected;
    };
    // Privacy is settled before contacts, so a hidden event shows no name even in format 1.
    // Contacts are separated by tabs and the first one that is not empty is used: "\tCarl" gives
    // Carl, "\t\t" gives none.
    const Case cases[] = {
        {"Budget", "", true, false, 0, "Private"},
        {"Budget", "Ann", true, false, 1, "Private"},
        {"Budget", "", true, true, 0, "Budget"},
        {"", "", false, false, 0, "(No title)"},
        {"", "Ann\tBob", false, false, 1, "Ann: (No title)"},
        {"", "\t\t", false, false, 1, "(No title)"},
        {"Budget", "\tCarl", false, false, 1, "Carl: Budget"},
        {"Budget", "Ann\tBob", false, false, 0, "Budget"},
        {"Budget", "Ann", false, false, 2, "Budget"},
    };
    for (const Case& c : cases) {
        EventInstance i;
        i.subject = c.subject;
        i.contacts = c.contacts;
        i.isPrivate = c.isPrivate;
        EXPECT_EQ(dayLogic::label(i, c.showPrivate, c.format), c.expected) << c.subject << "|" << c.contacts;
    }
}

TEST(DayLogic, TimeTextOfABlock) {
    struct Case {
        int startMinute;
        // Seconds let a case hold a part of a minute: 59 * 60 + 59 is one second short of an hour
        // and must read "59 min", so durations round down.
        int lengthSeconds;
        bool showStart;
        bool showDuration;
        bool use24Hour;
        QString expected;
    };
    // When start and duration are both on, the duration takes the place of the end time. With both
    // off the text is empty.
    const Case cases[] = {
        {540, 90 * 60, true, false, false, "9:00 AM \u2013 10:30 AM"},
        {540, 90 * 60, true, true, false, "9:00 AM \u00b7 1 h 30 min"},
        {540, 120 * 60, true, true, false, "9:00 AM \u00b7 2 h"},
        {540, 45 * 60, false, true, false, "45 min"},
        {540, 59 * 60 + 59, false, true, false, "59 min"},
        {540, 120 * 60, false, true, false, "2 h"},
        {540, 90 * 60, false, false, false, ""},
        {810, 90 * 60, true, false, true, "13:30 \u2013 15:00"},
    };
    for (const Case& c : cases) {
        EventInstance i;
        i.start = logicAt(c.startMinute);
        i.end = i.start + std::chrono::seconds{c.lengthSeconds};
        EXPECT_EQ(dayLogic::timeText(i, c.showStart, c.showDuration, Calendar::utc(), c.use24Hour),
                  c.expected)
            << c.expected.toStdString();
    }
}

TEST(DayLogic, HourLabelsDropWholeMinutes) {
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 540, Calendar::utc(), false), "9 AM");
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 0, Calendar::utc(), false), "12 AM");
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 780, Calendar::utc(), false), "1 PM");
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 780, Calendar::utc(), true), "13");
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 0, Calendar::utc(), true), "0");
    EXPECT_EQ(dayLogic::hourLabel(logicMidnight, 810, Calendar::utc(), false), ""); // not a whole hour
}

// The hour is held between 0 and 23 before it becomes minutes: 30 turns into 23 * 60 = 1380, and
// -2 into 0.
TEST(DayLogic, ScrollRowIsTheClampedStartOfDay) {
    EXPECT_EQ(dayLogic::scrollMinute(8), 480);
    EXPECT_EQ(dayLogic::scrollMinute(30), 23 * 60);
    EXPECT_EQ(dayLogic::scrollMinute(-2), 0);
}

// An event that began yesterday stays in the list if it runs past this midnight, as the one ending
// at 0:30 does. The all-day event goes to the other list, so no event appears in both.
TEST(DayLogic, TimedListLeavesOutWhatEndsAtMidnight) {
    EventInstance endsAtMidnight;
    endsAtMidnight.id = 1;
    endsAtMidnight.start = logicAt(-60);
    endsAtMidnight.end = logicMidnight;
    EventInstance overnight = endsAtMidnight;
    overnight.id = 2;
    overnight.end = logicAt(30);
    EventInstance allDay;
    allDay.id = 3;
    allDay.isAllDay = true;
    // An all-day event carries noon UTC at both ends, here for a single day.
    allDay.start = allDay.end = DayKey::from(2026, 12, 15).noonUTC();
    const std::vector<EventInstance> day{allDay, endsAtMidnight, overnight};
    const auto timed = dayLogic::timedList(day, logicMidnight);
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].id, 2);
    const auto allDays = dayLogic::allDayList(day);
    ASSERT_EQ(allDays.size(), 1u);
    EXPECT_EQ(allDays[0].id, 3);
}

// The template's own slot, 9:00 to 10:00, is replaced: minute 630 is 10:30, and the end follows
// from the duration passed in, 690 for 60 minutes.
TEST(DayLogic, AddAtTheRowsMinute) {
    const CalendarEvent fresh("", logicAt(540), logicAt(600), false);
    // "DefaultDuration" 0 still gives five minutes.
    const CalendarEvent e = dayLogic::addAt(fresh, logicMidnight, 630, 0);
    EXPECT_EQ(e.start, logicAt(630));
    EXPECT_EQ(e.end, logicAt(635));
    EXPECT_EQ(dayLogic::addAt(fresh, logicMidnight, 630, 60).end, logicAt(690));
}

} // namespace
} // namespace harbinet

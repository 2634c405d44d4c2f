// The month grid, the display filters, the spreading over days, the rolled-over calls and the order of a day.
#include "App/Model/VisibleDays.h"

#include <gtest/gtest.h>

using namespace harbinet;

namespace {

const Calendar& utc() {
    return Calendar::utc();
}

EventInstance timed(std::int64_t id, DayKey day, int startHour, int hours, std::string subject = "") {
    EventInstance row;
    row.id = id;
    row.eventId = id;
    row.start = day.startIn(utc()) + std::chrono::hours{startHour};
    row.end = row.start + std::chrono::hours{hours};
    row.displayDay = day;
    row.subject = std::move(subject);
    row.sourceId = "local";
    return row;
}

EventInstance allDay(std::int64_t id, DayKey first, DayKey last) {
    EventInstance row;
    row.id = id;
    row.eventId = id;
    row.isAllDay = true;
    row.start = first.noonUTC();
    row.end = last.noonUTC();
    row.displayDay = first;
    row.sourceId = "local";
    return row;
}

} // namespace

TEST(VisibleDays, FiltersTable) {
    EventInstance plain = timed(1, DayKey::from(2024, 3, 5), 9, 1);
    EventInstance holiday = allDay(2, DayKey::from(2024, 3, 5), DayKey::from(2024, 3, 5));
    holiday.isHoliday = true;
    holiday.sourceId = "";
    EventInstance work = plain;
    work.categories = {"Home", "Work"};
    work.sourceId = "google-1";
    EventInstance monthly = plain;
    monthly.isRecurring = true;
    EventInstance done = plain;
    done.completed = true;

    const auto with = [](auto change) {
        DisplayFilters filters;
        change(filters);
        return filters;
    };
    struct Case {
        const char* name;
        DisplayFilters filters;
        const EventInstance& row;
        bool shown;
    } cases[] = {
        {"defaults show a plain event", {}, plain, true},
        {"holidays hidden", with([](auto& f) { f.showHolidays = false; }), holiday, false},
        {"holiday passes a source filter", with([](auto& f) { f.dataSource = "google-1"; }), holiday, true},
        {"holiday passes a category filter", with([](auto& f) { f.categories = {"Work"}; }), holiday, true},
        {"other source hidden", with([](auto& f) { f.dataSource = "google-1"; }), plain, false},
        {"chosen source shown", with([](auto& f) { f.dataSource = "google-1"; }), work, true},
        {"no categories fail a category filter", with([](auto& f) { f.categories = {"Work"}; }), plain,
         false},
        {"one of several categories matches", with([](auto& f) { f.categories = {"Work"}; }), work, true},
        {"any repeating event hidden", with([](auto& f) { f.showRecurring = false; }), monthly, false},
        {"repeating hidden keeps holidays", with([](auto& f) { f.showRecurring = false; }), holiday, true},
        {"completed hidden", with([](auto& f) { f.showCompleted = false; }), done, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visibleDays::isShown(c.row, c.filters), c.shown) << c.name;
    }
}

TEST(VisibleDays, SpreadCoversEachDayUpTo62) {
    InstancesByDay byDay;
    visibleDays::spread(allDay(1, DayKey::from(2024, 3, 1), DayKey::from(2024, 3, 3)), utc(), byDay);
    EXPECT_EQ(byDay.size(), 3u);
    EXPECT_TRUE(byDay.contains(DayKey::from(2024, 3, 3)));

    byDay.clear();
    visibleDays::spread(allDay(2, DayKey::from(2024, 1, 1), DayKey::from(2024, 1, 1).adding(99)), utc(),
                        byDay);
    EXPECT_EQ(byDay.size(), 62u);
    EXPECT_EQ(byDay.rbegin()->first, DayKey::from(2024, 1, 1).adding(61));

    byDay.clear();
    EventInstance backwards = allDay(3, DayKey::from(2024, 3, 5), DayKey::from(2024, 3, 4));
    visibleDays::spread(backwards, utc(), byDay);
    EXPECT_TRUE(byDay.empty());

    // Ending exactly at midnight does not reach into the next day.
    byDay.clear();
    visibleDays::spread(timed(4, DayKey::from(2024, 3, 5), 22, 2), utc(), byDay);
    EXPECT_EQ(byDay.size(), 1u);
}

TEST(VisibleDays, DayOrderAndRolledOverCalls) {
    const DayKey today = DayKey::from(2024, 3, 20);
    std::vector<EventInstance> rows = {
        timed(1, today, 9, 1, "Alpha"),
        timed(2, today, 9, 1, "Beta"),
        timed(3, today, 8, 1),
        allDay(4, today, today),
    };
    EventInstance holiday = allDay(5, today, today);
    holiday.isHoliday = true;
    rows.push_back(holiday);

    CalendarEvent call("Call Ann", today.startIn(utc()) - std::chrono::hours{24 * 10 - 7}, {}, false);
    call.autoid = 42;
    call.end = call.start + std::chrono::minutes{30};
    call.activityType = "Call";
    const EventInstance rolled = visibleDays::rolledOverCall(call, today, "📞");
    EXPECT_EQ(rolled.id, -42);
    EXPECT_EQ(rolled.eventId, 42);
    EXPECT_EQ(rolled.displayDay, today);
    EXPECT_EQ(rolled.emoji, "📞");

    const InstancesByDay byDay = visibleDays::build(rows, {}, {rolled}, today, utc());
    std::vector<std::int64_t> ids;
    for (const auto& row : byDay.at(today)) {
        ids.push_back(row.id);
    }
    // Holiday, all-day, then by start (the call began ten days ago); equal starts keep index order.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{5, 4, -42, 3, 1, 2}));
}

TEST(VisibleDays, GridStartsOnTheFirstWeekday) {
    // September 2024 begins on a Sunday.
    const Instant month = DayKey::from(2024, 9, 15).noonUTC();
    const auto sundayFirst = visibleDays::gridDays(month, 1, utc());
    ASSERT_EQ(sundayFirst.size(), 42u);
    EXPECT_EQ(sundayFirst.front(), DayKey::from(2024, 9, 1));
    const auto mondayFirst = visibleDays::gridDays(month, 2, utc());
    EXPECT_EQ(mondayFirst.front(), DayKey::from(2024, 8, 26));
    EXPECT_EQ(mondayFirst.back(), DayKey::from(2024, 10, 6));

    const auto [from, to] = visibleDays::readRange(mondayFirst, utc());
    EXPECT_EQ(from, DayKey::from(2024, 7, 26));
    EXPECT_EQ(to, DayKey::from(2024, 11, 6));
}

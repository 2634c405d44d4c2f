// The per-day summaries the month views draw from: for every display filter and every number of
// kept rows, a day's kept rows are the first of the list visibleDays::build makes for it and its
// counts (what "+N more" and the side months show) are those of the whole list, whatever order
// the rows are read in; and the rows of a busy day are counted, not held.
#include "App/Model/DaySummaries.h"
#include "App/Model/VisibleDays.h"
#include "QtSupport/WholeDaySummary.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace harbinet;

namespace {

const Calendar& utc() {
    return Calendar::utc();
}

const DayKey from = DayKey::from(2024, 3, 4);
const DayKey to = DayKey::from(2024, 3, 8);
const DayKey today = DayKey::from(2024, 3, 6);

EventInstance timed(std::int64_t id, DayKey day, int startHour, std::string subject) {
    EventInstance row;
    row.id = id;
    row.eventId = id;
    row.start = day.startIn(utc()) + std::chrono::hours{startHour};
    row.end = row.start + std::chrono::hours{1};
    row.displayDay = day;
    row.subject = std::move(subject);
    row.sourceId = "local";
    row.categories = {"Home"};
    return row;
}

EventInstance allDay(std::int64_t id, DayKey first, DayKey last, std::string subject) {
    EventInstance row = timed(id, first, 0, std::move(subject));
    row.isAllDay = true;
    row.start = first.noonUTC();
    row.end = last.noonUTC();
    return row;
}

// Rows over five days, in the index's day order (all-day first, then start, subject, id): ties
// on start, a holiday, rows spilling in from before the range and out past it, a busy day.
std::vector<EventInstance> indexRows() {
    const DayKey d5 = DayKey::from(2024, 3, 5);
    std::vector<EventInstance> rows;
    EventInstance holiday = allDay(1, today, today, "Holiday");
    holiday.isHoliday = true;
    holiday.sourceId = "";
    holiday.categories = {};
    rows.push_back(allDay(2, DayKey::from(2024, 3, 1), today, "Trip")); // from before the range
    rows.push_back(holiday);
    rows.push_back(allDay(3, to, DayKey::from(2024, 3, 12), "Fair")); // on past the range
    for (int i = 0; i < 12; ++i) {
        EventInstance row = timed(10 + i, today, 8 + i % 3, i % 2 ? "Beta" : "Alpha");
        row.isRecurring = i % 3 == 0;
        row.completed = i % 4 == 1;
        row.sourceId = i % 5 == 0 ? "google-1" : "local";
        row.categories = {i % 2 ? "Work" : "Home"};
        rows.push_back(row);
    }
    rows.push_back(timed(30, d5, 9, "Dentist"));
    rows.push_back(timed(31, d5, 9, "Dentist"));
    std::stable_sort(rows.begin(), rows.end(), [](const EventInstance& a, const EventInstance& b) {
        if (a.isAllDay != b.isAllDay) {
            return a.isAllDay;
        }
        if (a.start != b.start) {
            return a.start < b.start;
        }
        return a.subject != b.subject ? a.subject < b.subject : a.id < b.id;
    });
    return rows;
}

EventInstance rolledCall() {
    CalendarEvent call("Call Ann", today.startIn(utc()) - std::chrono::hours{24 * 3 - 9}, {}, false);
    call.autoid = 99;
    call.end = call.start + std::chrono::minutes{30};
    return visibleDays::rolledOverCall(call, today, "");
}

// What the views drew before: the whole lists, cut to `keep` rows, with their sizes.
SummaryByDay expected(const std::vector<EventInstance>& rows, const DisplayFilters& filters,
                      std::size_t keep) {
    SummaryByDay result;
    for (auto& [day, list] : visibleDays::build(rows, filters, {rolledCall()}, today, utc())) {
        if (day < from || day > to) {
            continue;
        }
        result[day] = test::wholeDaySummary(std::move(list), keep);
    }
    return result;
}

SummaryByDay summarized(std::vector<EventInstance> rows, const DisplayFilters& filters, std::size_t keep) {
    // Read in stored order, not day order.
    std::reverse(rows.begin(), rows.end());
    std::rotate(rows.begin(), rows.begin() + 5, rows.end());
    DaySummaries days(keep, utc(), from, to);
    for (const EventInstance& row : rows) {
        if (visibleDays::isShown(row, filters)) {
            days.add(row);
        }
    }
    days.addOn(today, rolledCall());
    return days.take();
}

} // namespace

TEST(DaySummaries, KeptRowsAndCountsMatchTheWholeDayUnderEveryFilter) {
    DisplayFilters none;
    DisplayFilters noHolidays;
    noHolidays.showHolidays = false;
    DisplayFilters oneSource;
    oneSource.dataSource = "google-1";
    DisplayFilters work;
    work.categories = {"Work"};
    DisplayFilters noRecurring;
    noRecurring.showRecurring = false;
    DisplayFilters noCompleted;
    noCompleted.showCompleted = false;
    DisplayFilters all = noRecurring;
    all.showCompleted = false;
    all.categories = {"Home"};

    const struct {
        const char* name;
        DisplayFilters filters;
        std::size_t keep;
    } cases[] = {
        {"no filter, three kept", none, 3},   {"no filter, none kept", none, 0},
        {"no filter, all kept", none, 100},   {"holidays hidden", noHolidays, 4},
        {"one source", oneSource, 2},         {"category", work, 5},
        {"repeating hidden", noRecurring, 3}, {"completed hidden", noCompleted, 6},
        {"several filters", all, 1},
    };
    const auto rows = indexRows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SummaryByDay want = expected(rows, c.filters, c.keep);
        const SummaryByDay got = summarized(rows, c.filters, c.keep);
        EXPECT_EQ(got, want);
        // "+N more" counts what the filters let through, not what was read.
        ASSERT_TRUE(got.contains(today));
        EXPECT_EQ(got.at(today).first.size(), std::min<std::size_t>(c.keep, got.at(today).count));
    }
}

TEST(DaySummaries, ABusyDayIsCountedNotHeld) {
    DaySummaries days(4, utc(), from, to);
    for (int i = 0; i < 600; ++i) {
        days.add(timed(1000 - i, today, 7 + i % 12, "Standup"));
    }
    const SummaryByDay result = days.take();
    ASSERT_EQ(result.size(), 1u);
    const DaySummary& day = result.at(today);
    EXPECT_EQ(day.count, 600);
    EXPECT_EQ(day.events, 600);
    ASSERT_EQ(day.first.size(), 4u);
    // The earliest start, and among equal starts the lowest row ids.
    for (const EventInstance& row : day.first) {
        EXPECT_EQ(row.start, today.startIn(utc()) + std::chrono::hours{7});
    }
    EXPECT_EQ(day.first.front().id, 412);
    EXPECT_EQ(day.first.back().id, 448);
}

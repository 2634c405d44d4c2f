// What the month views show: the 42 days of the grid, and the instance index's rows for them
// filtered, spread over the days each one covers, joined by the open calls rolled over to
// today, and ordered within each day.
//
// Plain functions over index rows, so the application model only reads the store and the
// preferences and hands the values in; nothing here reads a clock, a zone or a setting.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventInstance.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbinet {

using InstancesByDay = std::map<DayKey, std::vector<EventInstance>>;

// The display filters of the calendar views, read once per reload.
struct DisplayFilters {
    bool showHolidays = true;         // ShowHolidays
    std::string dataSource = "all";   // DataSource: "all" or one source id
    std::set<std::string> categories; // CategoryFilter; empty = no category filter
    bool showRecurring = true;        // ShowWeeklyRecurring (covers every frequency)
    bool showCompleted = true;        // ShowCompleted
    friend bool operator==(const DisplayFilters&, const DisplayFilters&) = default;
};

namespace visibleDays {

// The most days one instance is entered on: its display day and the 61 after it.
inline constexpr int maxSpreadDays = 62;

// The 42 days of the month grid holding `month`, beginning on `firstWeekday`
// (1 = Sunday ... 7 = Saturday) on or before the 1st.
std::vector<DayKey> gridDays(Instant month, int firstWeekday, const Calendar& calendar);

// The days read for a grid: its first day moved back a calendar month to its last day moved
// forward one, so the side months of the views are filled too.
std::pair<DayKey, DayKey> readRange(const std::vector<DayKey>& grid, const Calendar& calendar);

// Whether an index row passes the filters. Holidays answer only to `showHolidays`; every
// other row must match the source and the category filter, and no row that repeats or is
// completed passes when those are hidden.
// `Row` is an index row or a DayCount, a group of rows alike in these values.
template <class Row> bool isShown(const Row& row, const DisplayFilters& filters) {
    if (row.isHoliday) {
        if (!filters.showHolidays) {
            return false;
        }
    } else {
        if (filters.dataSource != "all" && row.sourceId != filters.dataSource) {
            return false;
        }
        if (!filters.categories.empty() &&
            std::none_of(row.categories.begin(), row.categories.end(),
                         [&](const std::string& name) { return filters.categories.contains(name); })) {
            return false;
        }
        if (!filters.showRecurring && row.isRecurring) {
            return false;
        }
    }
    return filters.showCompleted || !row.completed;
}

// Enters `row` under its display day and each following day up to its last day, on at most
// `maxSpreadDays` days (not clipped to any range). A last day before the display day enters it
// on no day.
void spread(const EventInstance& row, const Calendar& calendar, InstancesByDay& byDay);

// The instance an open call is repeated as on today: id minus the event id, today as its
// display day, and no holiday, completed, alarm or repeat flag.
EventInstance rolledOverCall(const CalendarEvent& call, DayKey today, std::string emoji);

// Stable order of one day: holidays first, then all-day, then by start; ties keep their order.
void sortDay(std::vector<EventInstance>& day);

// The whole reload: `rows` in index order are filtered and spread, the calls (already chosen
// by source) are appended under `today`, and every day is sorted.
InstancesByDay build(const std::vector<EventInstance>& rows, const DisplayFilters& filters,
                     const std::vector<EventInstance>& rolledOverCalls, DayKey today,
                     const Calendar& calendar);

} // namespace visibleDays
} // namespace harbinet

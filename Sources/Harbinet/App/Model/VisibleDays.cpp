// The visible days of the month views; see VisibleDays.h.
#include "App/Model/VisibleDays.h"

#include <algorithm>

namespace harbinet::visibleDays {

// The 1st lands at index `lead`: with the 1st on a Wednesday (4) and weeks beginning on Monday
// (2), the lead is (4 - 2 + 7) % 7 = 2, so the grid opens two days earlier. A lead of at most 6
// plus 31 days makes 37, so 42 cells hold any month whole.
std::vector<DayKey> gridDays(Instant month, int firstWeekday, const Calendar& calendar) {
    const LocalDateTime local = calendar.split(month);
    const DayKey first = DayKey::from(local.year, local.month, 1);
    // Both weekdays are 1...7, so the sum lies in 1...13 and the lead in 0...6.
    const int lead = (first.weekday() - firstWeekday + 7) % 7;
    std::vector<DayKey> days;
    days.reserve(42);
    for (int i = 0; i < 42; ++i) {
        days.push_back(first.adding(i - lead));
    }
    return days;
}

// `grid` must not be empty, because its first and last elements are read unchecked.
std::pair<DayKey, DayKey> readRange(const std::vector<DayKey>& grid, const Calendar& calendar) {
    const Instant from = calendar.addMonths(grid.front().startIn(calendar), -1);
    const Instant to = calendar.addMonths(grid.back().startIn(calendar), 1);
    return {DayKey::from(from, calendar), DayKey::from(to, calendar)};
}

// A row displayed on the 3rd whose last day is the 5th is copied whole into three lists.
void spread(const EventInstance& row, const Calendar& calendar, InstancesByDay& byDay) {
    const DayKey last = row.lastDay(calendar);
    DayKey day = row.displayDay;
    for (int count = 0; count < maxSpreadDays && day <= last; ++count) {
        byDay[day].push_back(row);
        day = day.adding(1);
    }
}

EventInstance rolledOverCall(const CalendarEvent& call, DayKey today, std::string emoji) {
    EventInstance instance;
    instance.eventId = call.autoid.value_or(0);
    // Event 17 gives id -17; a call without an `autoid` gets 0 for both ids.
    instance.id = -instance.eventId;
    instance.start = call.start;
    instance.end = call.end;
    instance.displayDay = today;
    instance.isAllDay = call.allDay;
    instance.subject = call.subject;
    instance.location = call.location;
    instance.colorInt = call.colorInt;
    instance.emoji = std::move(emoji);
    instance.categories = call.categories;
    instance.isPrivate = call.isPrivate;
    instance.sourceId = call.sourceId;
    instance.activityType = call.activityType;
    instance.contacts = call.contacts;
    return instance;
}

void sortDay(std::vector<EventInstance>& day) {
    std::stable_sort(day.begin(), day.end(), showsBefore);
}

InstancesByDay build(const std::vector<EventInstance>& rows, const DisplayFilters& filters,
                     const std::vector<EventInstance>& rolledOverCalls, DayKey today,
                     const Calendar& calendar) {
    InstancesByDay byDay;
    for (const EventInstance& row : rows) {
        if (isShown(row, filters)) {
            spread(row, calendar, byDay);
        }
    }
    // The calls skip `isShown` and `spread`, so each one lands on `today` alone, even if it lasts
    // several days. Appending them before the sort lets them take their place by order; on a tie
    // they follow the index rows.
    for (const EventInstance& call : rolledOverCalls) {
        byDay[today].push_back(call);
    }
    for (auto& [day, list] : byDay) {
        sortDay(list);
    }
    return byDay;
}

} // namespace harbinet::visibleDays

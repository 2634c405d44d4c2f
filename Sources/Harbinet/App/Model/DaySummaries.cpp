// The visible days as the month views draw them: per day the first rows and the counts; see
// DaySummaries.h.
#include "App/Model/DaySummaries.h"

#include "App/Model/VisibleDays.h"

#include <algorithm>

namespace harbinet {
namespace {

// The order of visibleDays::sortDay: holidays first, then all-day rows, then by start.
bool before(const EventInstance& a, const EventInstance& b) {
    if (a.isHoliday != b.isHoliday) {
        return a.isHoliday;
    }
    if (a.isAllDay != b.isAllDay) {
        return a.isAllDay;
    }
    return a.start < b.start;
}

} // namespace

DaySummaries::DaySummaries(std::size_t keep, Calendar calendar)
    : keep_(keep), calendar_(std::move(calendar)) {}

void DaySummaries::add(const EventInstance& row) {
    const DayKey last = row.lastDay(calendar_);
    DayKey day = row.displayDay;
    for (int count = 0; count < visibleDays::maxSpreadDays && day <= last; ++count) {
        enter(days_[day], row);
        day = day.adding(1);
    }
}

void DaySummaries::addOn(DayKey day, const EventInstance& row) {
    enter(days_[day], row);
}

void DaySummaries::enter(DaySummary& day, const EventInstance& row) const {
    ++day.count;
    if (!row.isHoliday) {
        ++day.events;
    }
    // After every kept row it does not sort before: a stable sort keeps equal rows in the order
    // they came. Most rows come in order and fall behind a full list, so they are only counted.
    auto& first = day.first;
    if (first.size() == keep_ && (keep_ == 0 || !before(row, first.back()))) {
        return;
    }
    const auto at = std::upper_bound(first.begin(), first.end(), row, before);
    first.insert(at, row);
    if (first.size() > keep_) {
        first.pop_back();
    }
}

} // namespace harbinet

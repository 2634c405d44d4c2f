// The visible days as the month views draw them: per day the first rows and the counts; see
// DaySummaries.h.
#include "App/Model/DaySummaries.h"

#include "App/Model/VisibleDays.h"

#include <algorithm>

namespace harbinet {

DaySummaries::DaySummaries(std::size_t keep, Calendar calendar, DayKey from, DayKey to)
    : keep_(keep), calendar_(std::move(calendar)), from_(from), to_(to) {}

void DaySummaries::add(const EventInstance& row) {
    const DayKey last = std::min(row.lastDay(calendar_), to_);
    DayKey day = row.displayDay;
    for (int count = 0; count < visibleDays::maxSpreadDays && day <= last; ++count) {
        if (day >= from_) {
            enter(days_[day], row, indexOrderBefore);
        }
        day = day.adding(1);
    }
}

void DaySummaries::addOn(DayKey day, const EventInstance& row) {
    enter(days_[day], row, showsBefore);
}

void DaySummaries::countOn(DayKey day, int instances, bool holidays) {
    if (day < from_ || day > to_) {
        return;
    }
    DaySummary& summary = days_[day];
    summary.count += instances;
    if (!holidays) {
        summary.events += instances;
    }
}

bool DaySummaries::offerOn(DayKey day, const EventInstance& row) {
    return keepIn(days_[day], row, indexOrderBefore);
}

template <class Before>
void DaySummaries::enter(DaySummary& day, const EventInstance& row, Before before) const {
    ++day.count;
    if (!row.isHoliday) {
        ++day.events;
    }
    keepIn(day, row, before);
}

template <class Before>
bool DaySummaries::keepIn(DaySummary& day, const EventInstance& row, Before before) const {
    // After every kept row it does not sort before, so rows that tie stay in the order they
    // came. Once a day is full most rows fall behind its last one and are only counted.
    auto& first = day.first;
    if (first.size() == keep_ && (keep_ == 0 || !before(row, first.back()))) {
        return false;
    }
    const auto at = std::upper_bound(first.begin(), first.end(), row, before);
    first.insert(at, row);
    if (first.size() > keep_) {
        first.pop_back();
    }
    return true;
}

} // namespace harbinet

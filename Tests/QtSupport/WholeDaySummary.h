// A whole day's list (as visibleDays::build makes it) summarised as the month views hold a day:
// the counts of the whole list and its first `keep` rows. What the tests of the per-day
// summaries compare with.
#pragma once

#include "App/Model/DaySummary.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace harbinet::test {

inline DaySummary wholeDaySummary(std::vector<EventInstance> list, std::size_t keep) {
    DaySummary summary;
    summary.count = static_cast<int>(list.size());
    summary.events = static_cast<int>(
        std::count_if(list.begin(), list.end(), [](const EventInstance& i) { return !i.isHoliday; }));
    list.resize(std::min(list.size(), keep));
    summary.first = std::move(list);
    return summary;
}

} // namespace harbinet::test

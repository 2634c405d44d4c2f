// The visible days as the month views draw them, gathered from index rows one at a time: per day
// the first `keep` rows in the order of visibleDays::sortDay and the counts of all of them. A
// busy calendar has hundreds of rows on every day while a cell shows a handful, so the rest are
// only counted, never held.
//
// Rows enter the days `visibleDays::spread` enters them on, in the order they are added; the
// kept rows of a day are exactly the first `keep` of the list visibleDays::build makes for it.
#pragma once

#include "App/Model/DaySummary.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <cstddef>
#include <map>

namespace harbinet {

using SummaryByDay = std::map<DayKey, DaySummary>;

class DaySummaries {
public:
    DaySummaries(std::size_t keep, Calendar calendar);

    // Enters `row` on its display day and the following days it covers, as visibleDays::spread.
    void add(const EventInstance& row);
    // Enters `row` on `day` alone (the open calls rolled over to today).
    void addOn(DayKey day, const EventInstance& row);

    std::size_t keep() const { return keep_; }
    SummaryByDay take() { return std::move(days_); }

private:
    void enter(DaySummary& day, const EventInstance& row) const;

    std::size_t keep_;
    Calendar calendar_;
    SummaryByDay days_;
};

} // namespace harbinet

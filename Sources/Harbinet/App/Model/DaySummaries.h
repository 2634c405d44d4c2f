// The visible days as the month views draw them, gathered from index rows one at a time: per day
// the first `keep` rows in the order of visibleDays::sortDay and the counts of all of them. A
// busy calendar has hundreds of rows on every day while a cell shows a handful, so the rest are
// only counted, never held.
//
// Rows enter the days of [from, to] that `visibleDays::spread` enters them on, in any order: the
// kept rows of a day are exactly the first `keep` of the list visibleDays::build makes for it
// from the same rows in the index's day order (which breaks ties by subject, then row id).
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
    DaySummaries(std::size_t keep, Calendar calendar, DayKey from, DayKey to);

    // Enters the index row `row` on its display day and the following days it covers, as
    // visibleDays::spread, within [from, to].
    void add(const EventInstance& row);
    // Enters `row` on `day` alone, after every row added so far that does not sort after it, as
    // the open calls rolled over to today are.
    void addOn(DayKey day, const EventInstance& row);

    // For a reader that has the counts apart from the rows: counts `instances` rows (holidays
    // or not) on `day` when it lies in [from, to] ...
    void countOn(DayKey day, int instances, bool holidays);
    // ... and offers the day's one-day rows in index order without counting them; false once
    // `row` is not kept, when no later row of the day can be either.
    bool offerOn(DayKey day, const EventInstance& row);

    std::size_t keep() const { return keep_; }
    // No row entered or counted so far.
    bool empty() const { return days_.empty(); }
    SummaryByDay take() { return std::move(days_); }

private:
    template <class Before> void enter(DaySummary& day, const EventInstance& row, Before before) const;
    template <class Before> bool keepIn(DaySummary& day, const EventInstance& row, Before before) const;

    std::size_t keep_;
    Calendar calendar_;
    DayKey from_;
    DayKey to_;
    SummaryByDay days_;
};

} // namespace harbinet

// What the list that follows a printed month is made from, taken from the month's page on the
// GUI thread so that the list can be laid out on a worker thread: the days whose cells had no
// room for every event, with the events each cell shows, and how the lines are written.
#pragma once

#include "App/Month/MonthModel.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <QFont>
#include <QString>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

namespace harbinet {

struct OverflowRequest {
    // An occurrence: its index row, its event and its start (one row on every day it covers).
    using Occurrence = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
    struct Day {
        DayKey day;
        std::set<Occurrence> shown; // what the cell shows
    };
    std::vector<Day> days; // in the grid's order
    MonthModel::DayReader read;
    Calendar calendar = Calendar::utc();
    bool use24Hour = false;
    QString title; // of the list's pages
    QFont font;    // of the month's page
};

} // namespace harbinet

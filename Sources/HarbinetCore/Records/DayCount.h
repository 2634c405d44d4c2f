// How many one-day rows of the instance index a day holds that share the values the month
// views filter on. The rebuild writes these counts beside the rows, so a view learns how busy a
// day is, and what "+N more" says, without reading the day's rows.
#pragma once

#include "Util/DayKey.h"

#include <string>
#include <vector>

namespace harbinet {

struct DayCount {
    DayKey day;
    std::string sourceId;
    std::vector<std::string> categories;
    bool isHoliday = false;
    bool isRecurring = false;
    bool completed = false;
    int instances = 0;
    friend bool operator==(const DayCount&, const DayCount&) = default;
};

} // namespace harbinet

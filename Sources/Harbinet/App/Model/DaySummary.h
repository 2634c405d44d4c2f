// What the month views draw of one day: its first instances in display order, as many as a cell
// can show, and how many instances and events (instances other than holidays) the day has in all.
#pragma once

#include "Records/EventInstance.h"

#include <vector>

namespace harbinet {

struct DaySummary {
    std::vector<EventInstance> first; // the day's first instances in display order
    int count = 0;                    // every instance of the day, `first` included
    int events = 0;                   // those of them that are not holidays
    friend bool operator==(const DaySummary&, const DaySummary&) = default;
};

} // namespace harbinet

// How many rows one event, and one whole rebuild, may add to the instance index.
//
// Outside data can make an event whose occurrences overlap without end: a daily event lasting
// from year 1 to 2027 touches the index window with every one of its occurrences. Without a
// bound, a handful of such rows filled gigabytes and a few thousand kept a rebuild busy for
// minutes. The defaults sit well above what real calendars give: a daily event has about 490
// occurrences in the sixteen-month window, and the benchmark's 10,000 busy events give about
// 760,000 rows in all.
#pragma once

#include <cstddef>

namespace harbinet {

struct InstanceLimits {
    // Rows of one event: its earliest occurrences that touch the window are kept.
    std::size_t rowsPerEvent = 1000;
    // Rows of one rebuild, holidays included. When the events ask for more, each keeps up to
    // one common share (the largest that fits), so events with few rows keep all of them and
    // only the largest are cut.
    std::size_t rowsPerRebuild = 1000000;

    friend bool operator==(const InstanceLimits&, const InstanceLimits&) = default;
};

} // namespace harbinet

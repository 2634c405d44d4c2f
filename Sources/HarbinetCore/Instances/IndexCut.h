// One event that the instance builder did not index in full, and why; the rebuild logs them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harbinet {

struct IndexCut {
    enum class Reason {
        outOfRange,     // its start or end lies outside the years 1...9999: not indexed at all
        rowsPerEvent,   // more occurrences touch the window than one event may have
        workBudget,     // its expansion spent its work budget before it was done
        rowsPerRebuild, // the rebuild's rows ran short and the event kept only the common share
    };

    std::int64_t eventId = 0; // 0 with `rowsPerRebuild`: holidays were left out
    Reason reason = Reason::rowsPerEvent;
    std::size_t keptRows = 0;

    friend bool operator==(const IndexCut&, const IndexCut&) = default;
};

} // namespace harbinet

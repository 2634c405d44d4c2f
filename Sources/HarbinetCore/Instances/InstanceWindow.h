// The span of time the instance index covers: occurrences that touch [start, end) are kept.
#pragma once

#include "Util/Instant.h"

namespace harbinet {

struct InstanceWindow {
    Instant start{};
    Instant end{};

    friend bool operator==(const InstanceWindow&, const InstanceWindow&) = default;
};

} // namespace harbinet

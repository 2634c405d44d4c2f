// A named colour that events are tagged with.
#pragma once

#include "Util/Argb.h"

#include <cstdint>
#include <string>

namespace harbinet {

struct Category {
    std::int64_t id = 0;
    std::string name;   // unique in the table
    std::string color;  // six hex digits RRGGBB
    int colorIndex = 0; // index into the 25-colour category palette

    // The colour of `color`, or the default blue 0xFF4A90D9 when the text is not a colour.
    Argb argb() const;

    friend bool operator==(const Category&, const Category&) = default;
};

} // namespace harbinet

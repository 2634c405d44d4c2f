// One remote calendar of a source, with the user's choice to include it.
#pragma once

#include "Util/Argb.h"

#include <optional>
#include <string>

namespace harbinet {

struct SourceCalendar {
    std::string id; // "<source id>|<remote id>"
    std::string sourceId;
    std::string remoteId;
    std::string name;
    std::optional<Argb> colorInt;
    bool included = true;  // synchronised and shown
    bool readOnly = false; // the source accepts no changes to it

    friend bool operator==(const SourceCalendar&, const SourceCalendar&) = default;
};

} // namespace harbinet

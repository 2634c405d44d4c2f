// A calendar as a connector lists it, before the engine turns it into a SourceCalendar.
#pragma once

#include "Util/Argb.h"

#include <optional>
#include <string>

namespace harbinet {

struct RemoteCalendar {
    std::string remoteId;         // the service's identifier of the calendar
    std::string name;             // display name
    std::optional<Argb> colorInt; // the calendar's colour, when the service has one
    bool readOnly = false;        // the account may not change events in it
    bool isDefault = false;       // the service's default calendar for new events (not stored)

    friend bool operator==(const RemoteCalendar&, const RemoteCalendar&) = default;
};

} // namespace harbinet

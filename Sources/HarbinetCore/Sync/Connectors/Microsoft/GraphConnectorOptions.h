// Where the Graph connector sends its requests and where it reads the time: the application
// keeps the defaults; tests aim the connector at a loopback server and a fixed clock.
#pragma once

#include "Util/Instant.h"

#include <functional>
#include <string>
#include <string_view>

namespace harbinet {

struct GraphConnectorOptions {
    // Microsoft Graph v1.0 as the application reaches it.
    static constexpr std::string_view defaultGraphRoot = "https://graph.microsoft.com/v1.0";

    // Scheme, host, optional port and version path, without a trailing "/". Next and delta
    // links are followed only on this root's scheme, host and port.
    std::string graphRoot = std::string(defaultGraphRoot);
    // "Now", for the pull window and the creation times of mapped events.
    std::function<Instant()> clock = currentInstant;
};

} // namespace harbinet

// Where the Graph connector sends its requests: the application keeps the default; tests aim
// the connector at a loopback server.
#pragma once

#include <string>
#include <string_view>

namespace harbinet {

struct GraphConnectorOptions {
    // Microsoft Graph v1.0 as the application reaches it.
    static constexpr std::string_view defaultGraphRoot = "https://graph.microsoft.com/v1.0";

    // Scheme, host, optional port and version path, without a trailing "/". Next and delta
    // links are followed only on this root's scheme, host and port.
    std::string graphRoot = std::string(defaultGraphRoot);
};

} // namespace harbinet

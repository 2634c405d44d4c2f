// One HTTP request as a connector builds it; the transport sends it unchanged.
#pragma once

#include "Util/Instant.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbinet {

// Header fields in the order they are sent or were received; names keep their spelling.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    std::optional<Milliseconds> timeout;         // whole exchange; none takes the transport's default
    std::optional<std::size_t> maxResponseBytes; // none takes the transport's default cap

    // The value of the first field named `name` (letter case ignored), or none.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

} // namespace harbinet

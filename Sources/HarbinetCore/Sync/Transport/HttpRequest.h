// One HTTP request as a connector builds it; the transport sends it unchanged.
#pragma once

#include "Sync/Transport/HttpBodySink.h"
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
    // The whole exchange, every redirect included; none takes the transport's default.
    std::optional<Milliseconds> timeout;
    std::optional<std::size_t> maxResponseBytes; // none takes the transport's default cap
    // False: a redirect answer is returned as it came (status, Location, body) instead of
    // being followed.
    bool followRedirects = true;
    // False: a redirect to another origin (scheme, host and port) fails with redirectRefused.
    // No calendar service documents one for its API, and another site's answer read as the
    // service's would be taken for its data. True (an update download handed on to a file
    // host): it is followed with the fields HTTP.h lists and never with a body.
    bool mayLeaveOrigin = false;
    // Not owned; must outlive the call. When set, a 2xx answer's body goes here instead of
    // into HttpResponse::body (see HttpBodySink).
    HttpBodySink* bodySink = nullptr;

    // The value of the first field named `name` (letter case ignored), or none.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

} // namespace harbinet

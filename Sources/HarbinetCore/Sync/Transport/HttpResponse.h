// The answer to an HttpRequest. Any status is an answer: the transport never judges it.
#pragma once

#include "Sync/Transport/HttpRequest.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

struct HttpResponse {
    int status = 0;
    HttpHeaders headers; // of the final answer, after redirects
    std::string body;    // decoded (gzip and deflate undone)
    std::string url;     // the address that gave the final answer

    // The value of the first field named `name` (letter case ignored), or none.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

} // namespace harbinet

// A request as a MockHttpServer or FakeHttpTransport received it.
#pragma once

#include "Sync/Transport/HttpRequest.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbinet::test {

struct RecordedRequest {
    std::string method;
    std::string path;  // as sent, without the query
    std::string query; // as sent, without the "?"; empty when none
    HttpHeaders headers;
    std::string body;

    // The first field named `name`, letter case ignored.
    std::optional<std::string> header(std::string_view name) const {
        HttpRequest lookup;
        lookup.headers = headers;
        return lookup.header(name);
    }

    friend bool operator==(const RecordedRequest&, const RecordedRequest&) = default;
};

} // namespace harbinet::test

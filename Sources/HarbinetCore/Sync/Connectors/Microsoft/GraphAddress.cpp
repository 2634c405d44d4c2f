// Path segments, query times and origins of Graph addresses (RFC 3986 terms).
#include "Sync/Connectors/Microsoft/GraphAddress.h"

#include "Sync/OAuth/ParsedUrl.h"

#include <algorithm>
#include <date/date.h>
#include <optional>

namespace harbinet::graphAddress {
namespace {

// The transport reads addresses with libcurl's parser, and so does ParsedUrl: what is compared
// here is what would be fetched. Blanks and control characters are refused before parsing.
std::optional<ParsedUrl> parsed(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    return ParsedUrl::parse(url);
}

} // namespace

bool sameOrigin(std::string_view link, std::string_view root) {
    const auto a = parsed(link);
    const auto b = parsed(root);
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

std::string isoText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

} // namespace harbinet::graphAddress

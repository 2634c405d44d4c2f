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

std::string pathSegment(std::string_view id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // A segment of dots alone would be read as "this folder" or "the parent folder".
    const bool dotsOnly = id == "." || id == "..";
    std::string out;
    out.reserve(id.size());
    for (const unsigned char c : id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '~' || c == '=' || (c == '.' && !dotsOnly);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool sameOrigin(std::string_view link, std::string_view root) {
    const auto a = parsed(link);
    const auto b = parsed(root);
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

std::string isoText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

} // namespace harbinet::graphAddress

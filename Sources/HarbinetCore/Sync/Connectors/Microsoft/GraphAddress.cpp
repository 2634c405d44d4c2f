// Path segments, query times and origins of Graph addresses (RFC 3986 terms).
#include "Sync/Connectors/Microsoft/GraphAddress.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <date/date.h>
#include <optional>

namespace harbinet::graphAddress {
namespace {

struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;

    friend bool operator==(const Origin&, const Origin&) = default;
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<int> portNumber(std::string_view digits) {
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

std::optional<Origin> originOf(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) {
        return std::nullopt;
    }
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos) {
        return std::nullopt;
    }
    Origin origin;
    origin.scheme = lower(url.substr(0, schemeEnd));
    int defaultPort = 0;
    if (origin.scheme == "https") {
        defaultPort = 443;
    } else if (origin.scheme == "http") {
        defaultPort = 80;
    } else {
        return std::nullopt;
    }
    const auto rest = url.substr(schemeEnd + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find_first_of("@\\") != std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                return std::nullopt;
            }
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) {
        return std::nullopt;
    }
    origin.host = lower(host);
    if (port.empty()) {
        origin.port = defaultPort;
    } else if (const auto number = portNumber(port)) {
        origin.port = *number;
    } else {
        return std::nullopt;
    }
    return origin;
}

} // namespace

std::string pathSegment(std::string_view id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // A segment of dots alone would be read as "this folder" or "the parent folder".
    const bool dotsOnly = id == "." || id == "..";
    std::string out;
    out.reserve(id.size());
    for (const unsigned char c : id) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '~' || c == '=' || (c == '.' && !dotsOnly);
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
    const auto a = originOf(link);
    const auto b = originOf(root);
    return a && b && *a == *b;
}

std::string isoText(Instant t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

} // namespace harbinet::graphAddress

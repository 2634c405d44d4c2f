// Address parsing over libcurl's URL API (see ParsedUrl.h).
#include "Sync/OAuth/ParsedUrl.h"

#include "Sync/Transport/CurlApi.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace harbinet {
namespace {

struct UrlDeleter {
    void operator()(CURLU* h) const { curlApi().url_cleanup(h); }
};

std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curlApi().url_get(url, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string text(value);
    curlApi().free(value);
    return text;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int defaultPort(const std::string& scheme) {
    return scheme == "https" ? 443 : 80;
}

} // namespace

std::optional<ParsedUrl> ParsedUrl::parse(std::string_view text) {
    // curl would guess a scheme for "example.com/x"; only addresses that name theirs count here.
    const auto colon = text.find("://");
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string scheme = lowered(std::string(text.substr(0, colon)));
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curlApi().url());
    if (!url || curlApi().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD)) {
        return std::nullopt;
    }
    const auto host = part(url.get(), CURLUPART_HOST);
    const auto port = part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!host || host->empty() || !port) {
        return std::nullopt;
    }
    ParsedUrl parsed;
    parsed.scheme = scheme;
    parsed.host = lowered(*host);
    try {
        parsed.port = std::stoi(*port);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // curl reports "/" for an address without a path; tell the two apart from the text itself.
    const auto afterAuthority = text.find_first_of("/?#", colon + 3);
    const bool writtenPath = afterAuthority != std::string_view::npos && text[afterAuthority] == '/';
    parsed.path = writtenPath ? part(url.get(), CURLUPART_PATH).value_or("") : "";
    parsed.query = part(url.get(), CURLUPART_QUERY).value_or("");
    parsed.fragment = part(url.get(), CURLUPART_FRAGMENT).value_or("");
    return parsed;
}

std::string ParsedUrl::origin() const {
    std::string text = scheme + "://" + host;
    if (port != defaultPort(scheme)) {
        text += ":" + std::to_string(port);
    }
    return text;
}

} // namespace harbinet

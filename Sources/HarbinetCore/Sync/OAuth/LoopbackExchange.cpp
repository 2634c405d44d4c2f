// Request reading and the answer page of the loopback listener (see LoopbackExchange.h).
#include "Sync/OAuth/LoopbackExchange.h"

#include "Sync/OAuth/ParsedUrl.h"
#include "Util/CryptoApi.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <vector>

namespace harbinet::loopbackExchange {
namespace {

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            const unsigned char min = k == 1 ? low : 0x80;
            const unsigned char max = k == 1 ? high : 0xBF;
            if (next < min || next > max) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// The second piece of the request line split at spaces (empty pieces dropped), or "".
std::string requestTarget(std::string_view request) {
    if (!isValidUtf8(request)) {
        return {};
    }
    const std::string_view line = request.substr(0, request.find("\r\n"));
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= line.size() && pieces.size() < 2) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) {
            pieces.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces.size() < 2 ? std::string() : std::string(pieces[1]);
}

bool sameSecret(const std::string& a, const std::string& b) {
    return a.size() == b.size() && cryptoApi().constantTimeCompare(a.data(), b.data(), a.size()) == 0;
}

bool hasItem(const std::vector<urlEncoding::QueryItem>& items, std::string_view name) {
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.name == name; });
}

Answer notFound() {
    return {response(false, false, "Not found"), std::nullopt};
}

} // namespace

bool requestLineComplete(std::string_view received) {
    return received.find('\n') != std::string_view::npos || received.size() >= maxRequestBytes;
}

Answer answer(std::string_view request, const std::string& redirect, const std::string& expectedState) {
    const std::string callback = redirect + requestTarget(request);
    const auto url = ParsedUrl::parse(callback);
    const auto listener = ParsedUrl::parse(redirect);
    if (!url || !listener || url->host != listener->host || url->port != listener->port ||
        (!url->path.empty() && url->path != "/")) {
        return notFound();
    }
    const auto items = urlEncoding::parseQuery(url->query);
    const auto state = urlEncoding::firstValue(items, "state");
    if ((!hasItem(items, "code") && !hasItem(items, "error")) || expectedState.empty() || !state ||
        !sameSecret(*state, expectedState)) {
        return notFound();
    }
    const bool good = hasItem(items, "code");
    return {response(true, good, good ? "You're signed in to Google" : "Google sign-in was cancelled"),
            callback};
}

std::string response(bool found, bool good, std::string_view title) {
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Harbinet</title>"
        "<meta name=\"color-scheme\" content=\"light dark\"><style>\n"
        "body{font-family:-apple-system,BlinkMacSystemFont,sans-serif;display:flex;align-items:center;"
        "justify-content:center;height:100vh;margin:0}\n"
        ".c{text-align:center;max-width:28em;padding:2em}.m{width:56px;height:56px;border-radius:50%;"
        "background:#1a8fe3;color:#fff;font-size:30px;line-height:56px;margin:0 auto 16px}\n"
        "h1{font-size:20px;font-weight:600;margin:0 0 8px}p{margin:0;opacity:.7}</style></head>\n"
        "<body><div class=\"c\"><div class=\"m\">";
    page += good ? "&#10003;" : "!";
    page += "</div><h1>";
    page += title;
    page += "</h1><p>";
    page += good ? "You can close this tab and return to Harbinet." : "Return to Harbinet to try again.";
    page += "</p></div>";
    if (good) {
        page +=
            "<script>history.replaceState(null,'','/');setTimeout(function(){window.close()},1200)</script>";
    }
    page += "</body></html>";

    std::string bytes = "HTTP/1.1 ";
    bytes += found ? "200 OK" : "404 Not Found";
    bytes += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
             "\r\nConnection: close\r\n\r\n";
    return bytes + page;
}

} // namespace harbinet::loopbackExchange

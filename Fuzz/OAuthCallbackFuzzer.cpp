// Feeds arbitrary bytes to the readers of what arrives from outside during a sign-in: the
// loopback listener's request reading, the callback and query parsing, and the redirect
// matching of the sign-in window. Any crash or sanitizer report is a finding, and so is a
// broken invariant: an answer ends the sign-in exactly when it is a "200 OK", its
// Content-Length is the page's size, and a callback the listener took carries its state.
#include "Sync/OAuth/LoopbackExchange.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSignIn.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Sync/OAuth/RedirectMatch.h"
#include "Util/UrlEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

using namespace harbinet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string redirect = "http://127.0.0.1:50123";

    const auto answer = loopbackExchange::answer(text, redirect, "S7");
    const bool ok = answer.bytes.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    const auto headerEnd = answer.bytes.find("\r\n\r\n");
    if (ok != answer.callback.has_value() || headerEnd == std::string::npos ||
        answer.bytes.find("Content-Length: " + std::to_string(answer.bytes.size() - headerEnd - 4) +
                          "\r\n") == std::string::npos) {
        std::abort();
    }
    if (answer.callback) {
        const auto parsed = ParsedUrl::parse(*answer.callback);
        if (!parsed || urlEncoding::firstValue(urlEncoding::parseQuery(parsed->query), "state") != "S7") {
            std::abort();
        }
    }

    const OAuthConfig zoho = OAuthConfig::zoho("id", "secret", {"a"});
    try {
        (void)oauthSignIn::readCallback(zoho, text, "S7");
    } catch (const std::exception&) {
        // A refused callback is an expected outcome.
    }
    (void)oauthSignIn::acceptedTokenHost(zoho, text);
    const std::string_view half(text.data(), text.size() / 2);
    (void)redirectMatch::isRedirect(std::string(half), text);
    (void)urlEncoding::queryText(urlEncoding::parseQuery(text));
    return 0;
}

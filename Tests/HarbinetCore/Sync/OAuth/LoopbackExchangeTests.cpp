// Guards what the loopback listener makes of a request, byte for byte and without a socket:
// which requests end the sign-in (the root path with a code or an error and this sign-in's
// state), which get the 404 page and leave it waiting, and the exact answer bytes.
#include "Sync/OAuth/LoopbackExchange.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

using loopbackExchange::answer;
using loopbackExchange::response;

// Holds the address a sign-in would listen on and feeds hand-written request text to the exchange
// functions, so no test opens a port. A request goes through answer together with that address and
// the expected state, and comes back as response bytes plus an optional callback address; the two
// must agree, a callback for a 200 and none for a 404. The remaining tests pin down when enough of
// a request has been read and how the page is built.
const std::string redirect = "http://127.0.0.1:50123";

std::string statusLine(const std::string& bytes) {
    return bytes.substr(0, bytes.find("\r\n"));
}
// The header block ends with an empty line, so the body starts four bytes after the first CR of
// that pair. The bytes must contain such a line.
std::string pageOf(const std::string& bytes) {
    return bytes.substr(bytes.find("\r\n\r\n") + 4);
}

TEST(LoopbackExchange, OnlyTheRedirectWithThisStateEndsTheSignIn) {
    struct Case {
        std::string request;
        const char* status; // "200 OK" or "404 Not Found"
        const char* title;
    };
    const Case cases[] = {
        {"GET /?code=a1&state=S7 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "200 OK",
         "You're signed in to Google"},
        {"GET ?code=a1&state=S7 HTTP/1.1\r\n", "200 OK", "You're signed in to Google"},
        {"GET   /?state=S7&code=a1   HTTP/1.1\r\n", "200 OK", "You're signed in to Google"},
        {"GET /?error=access_denied&state=S7 HTTP/1.1\r\n", "200 OK", "Google sign-in was cancelled"},
        {"GET /?error=x&code=a1&state=S7 HTTP/1.1\r\n", "200 OK", "You're signed in to Google"},
        {"GET /?code=a1&state=S8 HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET /?error=access_denied HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET /?code=a1&state= HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET /favicon.ico HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET /cb?code=a1&state=S7 HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET / HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET /?foo=1&state=S7 HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET @evil.test/?code=a1&state=S7 HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET .evil.test/?code=a1&state=S7 HTTP/1.1\r\n", "404 Not Found", "Not found"},
        {"GET\r\n", "404 Not Found", "Not found"},
        {"", "404 Not Found", "Not found"},
        {"GET /?code=\xff&state=S7 HTTP/1.1\r\n", "404 Not Found", "Not found"},
    };
    for (const auto& c : cases) {
        const auto result = answer(c.request, redirect, "S7");
        EXPECT_EQ(statusLine(result.bytes), std::string("HTTP/1.1 ") + c.status) << c.request;
        EXPECT_NE(result.bytes.find(std::string("<h1>") + c.title + "</h1>"), std::string::npos) << c.request;
        // The callback is what ends a sign-in, so it has to be present for exactly the cases that
        // show a 200 page.
        EXPECT_EQ(result.callback.has_value(), std::string(c.status) == "200 OK") << c.request;
    }
}

TEST(LoopbackExchange, CallbackIsTheListenerAddressFollowedByTheTarget) {
    const auto result = answer("GET /?code=a%2F1&state=S7 HTTP/1.1\r\nHost: x\r\n\r\n", redirect, "S7");
    // The query is carried over undecoded: "%2F" stays "%2F", so whoever parses the callback
    // decodes it once.
    EXPECT_EQ(result.callback, "http://127.0.0.1:50123/?code=a%2F1&state=S7");
    // A listener that has no state to expect accepts no callback at all.
    EXPECT_EQ(answer("GET /?code=a&state= HTTP/1.1\r\n", redirect, "").callback, std::nullopt);
}

// A newline completes the line with or without a CR before it. Without one, the length decides:
// 16383 bytes still wait for more, while 16384 count as complete, so a client that never sends a
// newline can't keep the reading going.
TEST(LoopbackExchange, ReadingStopsAtTheEndOfTheRequestLineOrTheCap) {
    EXPECT_FALSE(loopbackExchange::requestLineComplete(""));
    EXPECT_FALSE(loopbackExchange::requestLineComplete("GET /?code=a&sta"));
    EXPECT_TRUE(loopbackExchange::requestLineComplete("GET /?code=a&state=S HTTP/1.1\r"
                                                      "\n"));
    EXPECT_TRUE(loopbackExchange::requestLineComplete("GET / HTTP/1.0\n"));
    EXPECT_FALSE(loopbackExchange::requestLineComplete(std::string(16383, 'x')));
    EXPECT_TRUE(loopbackExchange::requestLineComplete(std::string(16384, 'x')));
}

TEST(LoopbackExchange, ResponseBytesAreExact) {
    // The first flag picks 200 or 404, the second the success page with its tick and closing
    // script.
    const std::string good = response(true, true, "You're signed in to Google");
    const std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>Harbinet</title>"
        "<meta name=\"color-scheme\" content=\"light dark\"><style>\n"
        "body{font-family:-apple-system,BlinkMacSystemFont,sans-serif;display:flex;align-items:center;"
        "justify-content:center;height:100vh;margin:0}\n"
        ".c{text-align:center;max-width:28em;padding:2em}.m{width:56px;height:56px;border-radius:50%;"
        "background:#1a8fe3;color:#fff;font-size:30px;line-height:56px;margin:0 auto 16px}\n"
        "h1{font-size:20px;font-weight:600;margin:0 0 8px}p{margin:0;opacity:.7}</style></head>\n"
        "<body><div class=\"c\"><div class=\"m\">&#10003;</div><h1>You're signed in to Google</h1>"
        "<p>You can close this tab and return to Harbinet.</p></div>"
        "<script>history.replaceState(null,'','/');setTimeout(function(){window.close()},1200)</script>"
        "</body></html>";
    // Content-Length is computed from the expected page, so it counts the bytes of the body alone
    // and not the headers.
    EXPECT_EQ(good, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);

    const std::string cancelled = response(true, false, "Google sign-in was cancelled");
    EXPECT_NE(cancelled.find("<div class=\"m\">!</div><h1>Google sign-in was cancelled</h1>"
                             "<p>Return to Harbinet to try again.</p></div></body></html>"),
              std::string::npos);
    // Only the success page clears the address bar and closes itself; the cancelled page has to
    // stay open to be read.
    EXPECT_EQ(cancelled.find("<script>"), std::string::npos);

    const std::string missing = response(false, false, "Not found");
    EXPECT_EQ(statusLine(missing), "HTTP/1.1 404 Not Found");
    const std::string body = pageOf(missing);
    // The 404 page's length is checked against its own body, so its text may change without
    // breaking this test.
    EXPECT_NE(missing.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

} // namespace
} // namespace harbinet

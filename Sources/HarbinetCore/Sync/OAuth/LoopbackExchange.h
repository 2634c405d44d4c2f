// What the loopback sign-in listener reads and answers, as pure functions of the bytes.
//
// The listener reads a request until its request line ends (or `maxRequestBytes` arrived),
// then answers with one small HTML page and closes the connection. Only a request for the
// listener's root path whose query carries a "code" or an "error" item and this sign-in's
// state is the provider's redirect: it gets "200 OK" and ends the sign-in. Everything else (a
// browser's favicon request, a stray or forged callback with another state) gets "404 Not
// Found" and the sign-in goes on waiting, so no other local process can end it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::loopbackExchange {

inline constexpr std::size_t maxRequestBytes = 16384;

// True when `received` holds a line feed (the request line has ended) or has reached the cap.
bool requestLineComplete(std::string_view received);

struct Answer {
    std::string bytes;                   // the whole response, header and page
    std::optional<std::string> callback; // set when this request ends the sign-in: redirect + target
};

// The answer to `request` (the bytes read from one connection) at the listener whose address
// is `redirect` ("http://127.0.0.1:<port>"), for the sign-in whose state is `expectedState`.
Answer answer(std::string_view request, const std::string& redirect, const std::string& expectedState);

// The response bytes: the header ("HTTP/1.1 <status>", Content-Type, Content-Length of the
// page in bytes, Connection: close) and the page. `found` picks "200 OK" over "404 Not
// Found"; `good` picks the check mark, the closing message and the script that closes the tab.
std::string response(bool found, bool good, std::string_view title);

} // namespace harbinet::loopbackExchange

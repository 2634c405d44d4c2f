// An absolute http or https address taken apart, for the comparisons the sign-in makes: which
// host a token request goes to, and whether a navigation is the redirect a sign-in waits for.
//
// Parsing is libcurl's (the parser the transport itself uses), so what is checked here is read
// the same way as what is fetched. The scheme and host are lower-case; the port is always
// filled in (80 or 443 when the address names none); the path, query and fragment are kept as
// they were written (still percent-encoded). Addresses with user information are refused: no
// address the sign-in deals with carries any, and "https://good@evil" is a classic disguise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

struct ParsedUrl {
    std::string scheme;   // "http" or "https"
    std::string host;     // lower case; an IPv6 literal keeps its brackets
    int port = 0;         // explicit or the scheme's default
    std::string path;     // "" or starting with "/"
    std::string query;    // without "?"; empty when none
    std::string fragment; // without "#"; empty when none

    friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;

    // None when `text` is not an absolute http or https address with a host, or has user
    // information.
    static std::optional<ParsedUrl> parse(std::string_view text);

    // "scheme://host" with ":port" only when it is not the scheme's default.
    std::string origin() const;
};

} // namespace harbinet

// Whether a navigation in the sign-in web window is the provider's redirect back to us.
//
// The window lets every navigation load except the one to the configured redirect URI, which
// it catches and hands to the sign-in. The comparison is of parsed addresses, not of text: the
// same scheme, host (any letter case) and port (a default port written out or not), and the
// same path, where an empty path and "/" are the same. Whatever query or fragment follows is
// the provider's answer and does not matter. So "https://app.test/cb.evil.test/" or a longer
// path never counts as the redirect "https://app.test/cb".
#pragma once

#include <string>

namespace harbinet::redirectMatch {

// False when either address cannot be parsed as an absolute http or https address.
bool isRedirect(const std::string& redirectURI, const std::string& url);

} // namespace harbinet::redirectMatch

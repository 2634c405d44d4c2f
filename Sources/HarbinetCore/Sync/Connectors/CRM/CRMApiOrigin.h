// Where a CRM connector may send a source's bearer token.
//
// Some CRMs name the address of an account's API in their token answer (an instance or a data
// centre), and the connector sends every later request, bearer token and all, there. The
// value is checked each time it is used, so a stored address that is not a secure API root
// never receives the token: it must be https (the transport's one exception, plain http to
// the loopback literal 127.0.0.1, serves local test servers), name no user, and carry nothing
// after the host and port but an optional "/".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbinet::CRM {

// The origin ("https://host[:port]", host in lower case, the default port left out) of
// `address` when it is such an API root; none otherwise.
std::optional<std::string> apiOrigin(std::string_view address);

} // namespace harbinet::CRM

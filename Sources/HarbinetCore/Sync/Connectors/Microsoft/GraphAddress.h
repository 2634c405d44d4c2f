// Addresses of Graph requests: query times and the origin test that keeps the bearer token on
// the Graph host (ids become path segments through urlEncoding::pathSegment).
//
// Graph hands back next and delta links that the connector follows as they are, and the
// session puts the account's token on every request it sends. A link is therefore followed
// only when its scheme, host and port are the Graph root's; anything else (another host, a
// user-info part, a link that does not read) is refused.
#pragma once

#include "Util/Instant.h"

#include <string>
#include <string_view>

namespace harbinet::graphAddress {

// True when `link` is an absolute http(s) address whose scheme, host and port (the scheme's
// default when none is written) equal those of `root`; letter case of scheme and host is
// ignored. A link with a user-info part, white space or control characters is never the same.
bool sameOrigin(std::string_view link, std::string_view root);

// An instant as an internet date-time in UTC, whole seconds: 2024-10-31T23:00:00Z.
std::string isoText(Instant t);

} // namespace harbinet::graphAddress

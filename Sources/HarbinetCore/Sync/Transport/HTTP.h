// The HTTP transport over libcurl that the application gives every connector.
//
// Policy, enforced on every hop of a redirect chain:
//   - only https, except plain http to the loopback literals 127.0.0.1 and [::1] (local test
//     servers and the sign-in redirect listener); any other scheme or host is refused before a
//     connection is made;
//   - TLS peer and host verification always on;
//   - redirects are followed here rather than by libcurl so each hop is checked (a request
//     may also ask to get the redirect answer itself); a hop that leaves the original scheme,
//     host and port is refused with redirectRefused unless the request allows it
//     (mayLeaveOrigin), and then only fields known to carry nothing of the caller's travel on
//     (Accept, Content-Type, User-Agent and the like), and a redirect that would send a body
//     there is refused all the same;
//   - the request's own time-out (else a default) bounds the whole exchange, every redirect
//     included, and the decoded answer body is capped (also when it goes to a body sink);
//   - the status is returned as it came: no retry, no authentication, no logging (nothing
//     here ever writes a token, a header or a body anywhere).
#pragma once

#include "Sync/Transport/HttpLiveOptions.h"
#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"
#include "Sync/Transport/HttpTransport.h"

namespace harbinet::HTTP {

// Sends `request` with the default options; thread-safe, blocking. Throws TransportError.
// Usable directly as an HttpTransport.
HttpResponse live(const HttpRequest& request);

// A transport with its own limits and abort flag (HTTP::abortAll still ends its transfers).
HttpTransport makeLive(HttpLiveOptions options);

// For a quitting application: every transfer under way ends with TransportError::cancelled
// within about a second, and every later request fails at once. There is no undo.
void abortAll();

} // namespace harbinet::HTTP

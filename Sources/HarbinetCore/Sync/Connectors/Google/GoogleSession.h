// What the Google connector uses of its source's sign-in: authorised requests, the account
// name shown for the source, and the sign-out.
//
// The application builds it from the source's OAuth session; tests build it from a transport
// that adds a fixed token. Every member must be safe to call from any thread and may block.
#pragma once

#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"

#include <functional>
#include <optional>
#include <string>

namespace harbinet {

struct GoogleSession {
    // Sends the request with the source's bearer token (refreshing it and retrying as the
    // session does) and returns the last answer whatever its status. Throws SyncError (not
    // signed in, sign-in expired) and TransportError (no answer at all).
    std::function<HttpResponse(const HttpRequest&)> send;
    // The account name stored for the source, or none.
    std::function<std::optional<std::string>()> account;
    std::function<void(const std::string&)> setAccount;
    // Forgets the source's stored tokens; never throws.
    std::function<void()> signOut;
};

} // namespace harbinet

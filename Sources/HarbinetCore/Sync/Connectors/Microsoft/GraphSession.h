// What the Graph connector needs of its source's sign-in: authorised requests and the account
// name shown with the source.
//
// The connector never sees a token. It hands every request to `send`, which adds the bearer
// token, refreshes it when needed and retries a rejected token or a throttled answer as the
// sign-in's rules say. The application's implementation forwards to the source's OAuth session;
// tests use one that stamps a fixed token on a plain transport. Every operation may be called
// from any thread at once.
#pragma once

#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"

#include <optional>
#include <string>

namespace harbinet {

class GraphSession {
public:
    virtual ~GraphSession() = default;
    GraphSession(const GraphSession&) = delete;
    GraphSession& operator=(const GraphSession&) = delete;

    // Sends `request` with the account's authorisation and returns the last answer, whatever
    // its status. Throws SyncError when no token can be had (not signed in, refresh refused)
    // and TransportError when no answer came.
    virtual HttpResponse send(const HttpRequest& request) = 0;
    // The signed-in account's name as stored for display, or none.
    virtual std::optional<std::string> account() const = 0;
    virtual void setAccount(const std::string& name) = 0;
    // Forgets the stored sign-in. Never throws.
    virtual void signOut() = 0;

protected:
    GraphSession() = default;
};

} // namespace harbinet

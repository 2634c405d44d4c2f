// The contract between the interactive sign-in and whatever shows the provider's page.
//
// The sign-in (OAuthSession::signIn) hands a browser function the provider's configuration and
// a maker of authorization URLs; the browser function picks the redirect URI it can catch (the
// loopback listener's own address, or the configured one for a web window), shows the URL made
// for it, waits for the provider's redirect and returns it. It blocks until then and may throw:
// a SyncError for a time-out or a cancelled window, SyncStopped when the application quits,
// or the listener's own error when no listener can be started.
#pragma once

#include "Sync/OAuth/OAuthConfig.h"

#include <functional>
#include <string>

namespace harbinet {

// What a browser function caught.
struct SignInRedirect {
    std::string callback;    // the full address the provider redirected to, query included
    std::string redirectURI; // the redirect URI the URL was made for; the code exchange sends it again

    friend bool operator==(const SignInRedirect&, const SignInRedirect&) = default;
};

// Given a redirect URI, the complete authorization URL that carries it.
using AuthorizationURLMaker = std::function<std::string(const std::string& redirectURI)>;

using SignInBrowser =
    std::function<SignInRedirect(const OAuthConfig& config, const AuthorizationURLMaker& makeURL)>;

} // namespace harbinet

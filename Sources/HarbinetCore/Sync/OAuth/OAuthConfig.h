// One OAuth 2.0 provider's settings: where the user signs in, where codes and refresh tokens
// are exchanged, and what of the token answer is kept.
//
// A plain value, built by the five provider factories; the session (OAuthSession) and the
// sign-in read every field, the sign-in windows read `serviceName`, `redirectURI` and `userAgent`. No client
// credential is built in: the factories take the client id and secret from their caller (the
// application reads them from its client configuration, see ClientConfiguration), and validate
// nothing: an empty client id is kept, and the sign-in then refuses.
#pragma once

#include "Sync/OAuth/OAuthEndpoints.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

struct OAuthConfig {
    // Where the authorization page is shown.
    enum class UserAgent {
        loopbackBrowser, // the default browser, redirected back to a one-shot listener on 127.0.0.1
        webView,         // an in-app web window that catches the navigation to `redirectURI`
    };

    std::string serviceName;  // the provider as the user knows it: "Sign in to <serviceName>"
    std::string authorizeURL; // the authorization endpoint; the sign-in replaces its query
    std::string tokenURL;     // code exchange and refresh; its host may be replaced by a stored token host
    std::string clientId;     // empty: this build has no client id, and the sign-in refuses
    std::optional<std::string> clientSecret; // sent as client_secret when present and not empty
    std::string redirectURI; // the loopback sign-in replaces it with its own listener's address
    UserAgent userAgent = UserAgent::loopbackBrowser;
    std::vector<std::string> scopes; // requested in this order
    // Further query items of the authorization URL, after the fixed ones, in ascending name order.
    std::map<std::string, std::string> extraAuthorizeParams;
    bool scopesOnTokenRequest = false; // every token request also carries `scope` (space-joined)
    bool usePKCE = true;               // S256 challenge in the URL, verifier in the code exchange
    // Further form fields of a refresh; a field the refresh already has keeps its own value.
    std::map<std::string, std::string> refreshExtraParams;
    // A query item of the sign-in callback that names the host token requests go to (a
    // provider's data centre); taken only when it is one of `tokenHosts`.
    std::optional<std::string> tokenHostParam;
    // Token-answer fields kept in the secret store after every successful token request.
    std::vector<std::string> savedTokenFields;
    // How the scopes are joined in the authorization URL (Zoho wants commas).
    std::string scopeSeparator = " ";
    // The https addresses (scheme, host and port) a `tokenHostParam` value may name.
    std::vector<std::string> tokenHosts;
    // The error reasons ("error.errors[].reason" of a JSON error answer) that make a 403 a rate
    // limit, retried like a 429 rather than read as a refusal (Google's usage limits).
    std::vector<std::string> rateLimitReasons;

    friend bool operator==(const OAuthConfig&, const OAuthConfig&) = default;

    static OAuthConfig google(std::string clientId, std::string clientSecret,
                              const OAuthEndpoints& endpoints = {});
    static OAuthConfig microsoft(std::string clientId, const OAuthEndpoints& endpoints = {});
    // `redirect` is the redirect URI registered for the HubSpot app; its refreshes carry it too.
    static OAuthConfig hubspot(std::string clientId, std::string clientSecret, std::string redirect,
                               const OAuthEndpoints& endpoints = {});
    static OAuthConfig salesforce(std::string clientId, std::string clientSecret,
                                  const OAuthEndpoints& endpoints = {});
    // `scopes` are used in the order given, duplicates included.
    static OAuthConfig zoho(std::string clientId, std::string clientSecret, std::vector<std::string> scopes,
                            const OAuthEndpoints& endpoints = {});
};

} // namespace harbinet

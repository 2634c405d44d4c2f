// The pure steps of the interactive sign-in (RFC 6749 §4.1 with RFC 7636 PKCE): the
// authorization URL, the reading of the provider's callback and the code-exchange form.
// OAuthSession::signIn strings them together around the browser function and the token request.
#pragma once

#include "Sync/OAuth/OAuthConfig.h"

#include <map>
#include <optional>
#include <string>

namespace harbinet::oauthSignIn {

// What a good callback carries.
struct CallbackResult {
    std::string code;
    // The data-centre address to keep as the token host, when the configuration asks for one
    // and the callback named an acceptable one (see acceptedTokenHost).
    std::optional<std::string> tokenHost;

    friend bool operator==(const CallbackResult&, const CallbackResult&) = default;
};

// base64url of the SHA-256 digest of the verifier's bytes (43 characters).
std::string pkceChallenge(const std::string& verifier);

// config.authorizeURL with its query replaced by, in this order: client_id, redirect_uri,
// response_type "code", scope (joined by config.scopeSeparator), state, then with PKCE
// code_challenge and code_challenge_method "S256", then config.extraAuthorizeParams in
// ascending name order.
std::string authorizationURL(const OAuthConfig& config, const std::string& redirectURI,
                             const std::string& state, const std::string& challenge);

// Checks the callback in this order (of items with one name the first counts; values are
// percent-decoded; only the query is read, never the fragment): an "error" item with a value
// throws SyncError::unauthorized("Sign-in failed: " + error_description or error, as one line
// with the state, the code and the client secret hidden (Redactor)); a missing
// or different "state", or a missing "code", throws SyncError::unauthorized("The sign-in
// response didn't match this request. Try again.").
CallbackResult readCallback(const OAuthConfig& config, const std::string& callback, const std::string& state);

// The origin ("https://host[:port]") that `value` names when it is an https address without
// user, path, query or fragment whose origin is one of config.tokenHosts; else none.
std::optional<std::string> acceptedTokenHost(const OAuthConfig& config, const std::string& value);

// The code exchange's own fields: grant_type "authorization_code", code, redirect_uri and, with
// PKCE, code_verifier. The token request adds the client's fields.
std::map<std::string, std::string> exchangeForm(const OAuthConfig& config, const std::string& code,
                                                const std::string& redirectURI, const std::string& verifier);

} // namespace harbinet::oauthSignIn

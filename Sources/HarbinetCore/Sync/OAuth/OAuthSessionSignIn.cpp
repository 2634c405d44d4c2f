// The interactive sign-in of OAuthSession (see OAuthSession.h): fresh secrets, the browser
// function, the callback checks, the data-centre host and the code exchange. The verifier and
// the state exist only for one call and are never stored or logged.
#include "Secrets/SecretStore.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/OAuth/OAuthSignIn.h"

namespace harbinet {
namespace {

// RFC 7636 §4.1 allows 43 to 128 characters: 48 bytes give 64, the state's 24 give 32.
constexpr std::size_t verifierBytes = 48;
constexpr std::size_t stateBytes = 24;

} // namespace

void OAuthSession::signIn(const SignInBrowser& browser) {
    if (config_.clientId.empty()) {
        throw SyncError::notConfigured("Sign-in isn't set up in this build (no client ID).");
    }
    const std::string verifier = randomURLSafe(verifierBytes, randomBytes_);
    const std::string challenge = oauthSignIn::pkceChallenge(verifier);
    const std::string state = randomURLSafe(stateBytes, randomBytes_);

    const AuthorizationURLMaker makeURL = [this, &state, &challenge](const std::string& redirectURI) {
        return oauthSignIn::authorizationURL(config_, redirectURI, state, challenge);
    };
    const SignInRedirect redirect = browser(config_, makeURL);

    const auto callback = oauthSignIn::readCallback(config_, redirect.callback, state);
    if (callback.tokenHost && !secrets_->set(*callback.tokenHost, secretKey("tokenHost"))) {
        throw SyncError::keyringUnavailable();
    }
    requestToken(oauthSignIn::exchangeForm(config_, callback.code, redirect.redirectURI, verifier));
}

} // namespace harbinet

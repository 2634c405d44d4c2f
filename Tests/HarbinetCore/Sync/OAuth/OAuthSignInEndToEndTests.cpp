// Guards a whole sign-in against a provider on 127.0.0.1: the authorization request, the
// provider's redirect through a real browser request to the loopback listener, the code
// exchange with the PKCE verifier and the tokens stored, all over real sockets.
#include "Platform/StopSignal.h"
#include "Secrets/MemorySecretStore.h"
#include "Support/MockAuthorizationServer.h"
#include "Sync/OAuth/LoopbackSignIn.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HTTP.h"
#include "Util/UrlEncoding.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(SignInEndToEnd, CompletesThroughTheLoopbackListenerAndStoresTheTokens) {
    test::MockAuthorizationServer provider;
    StopSignal stop;
    auto secrets = std::make_shared<MemorySecretStore>();
    OAuthSession session(OAuthConfig::google("g-id", "g-secret", provider.endpoints()), secrets, "g1",
                         HTTP::live);

    session.signIn(LoopbackSignIn::browser(provider.browser(), {}, stop));

    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(secrets->get("g1.refresh"), test::MockAuthorizationServer::refreshToken);
    EXPECT_EQ(session.validToken(), test::MockAuthorizationServer::accessToken); // no refresh needed

    const HttpResponse page = provider.browserPage();
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<h1>You're signed in to Google</h1>"), std::string::npos) << page.body;

    // The exchange sent the listener's address exactly as the authorization request did.
    const std::string redirect = provider.authorizationRedirect();
    EXPECT_EQ(redirect.rfind("http://127.0.0.1:", 0), 0u) << redirect;
    const auto requests = provider.server().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(urlEncoding::firstValue(urlEncoding::parseQuery(requests[1].body), "redirect_uri"), redirect);
    EXPECT_EQ(urlEncoding::firstValue(urlEncoding::parseQuery(requests[1].body), "client_secret"),
              "g-secret");
}

} // namespace
} // namespace harbinet

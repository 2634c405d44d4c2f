// Guards that a whole sign-in against a provider on 127.0.0.1 stores its tokens in the real
// Secret Service (the private keyring of Tests/Support/with-secret-service.sh), where a new
// session of the same source finds them, and that signing out removes them there.
#include "Platform/StopSignal.h"
#include "Secrets/KeychainSecretStore.h"
#include "Support/MockAuthorizationServer.h"
#include "Sync/OAuth/LoopbackSignIn.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HTTP.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

TEST(OAuthSignInKeyring, TokensOfASignInLandInTheKeyring) {
    const char* flag = std::getenv("HARBINET_TEST_KEYRING");
    ASSERT_TRUE(flag != nullptr && std::string(flag) == "1")
        << "run through Tests/Support/with-secret-service.sh (ctest does): the user's own keyring must not "
           "be touched";

    test::MockAuthorizationServer provider;
    StopSignal stop;
    const auto config = OAuthConfig::google("g-id", "g-secret", provider.endpoints());
    auto keyring = std::make_shared<KeychainSecretStore>();
    OAuthSession session(config, keyring, "oauth-e2e", HTTP::live);

    session.signIn(LoopbackSignIn::browser(provider.browser(), {}, stop));
    EXPECT_EQ(provider.browserPage().status, 200);

    EXPECT_EQ(KeychainSecretStore().get("oauth-e2e.refresh"), test::MockAuthorizationServer::refreshToken);
    OAuthSession later(config, std::make_shared<KeychainSecretStore>(), "oauth-e2e", HTTP::live);
    EXPECT_TRUE(later.isSignedIn());

    later.signOut();
    EXPECT_FALSE(session.isSignedIn());
    EXPECT_EQ(KeychainSecretStore().get("oauth-e2e.refresh"), std::nullopt);
}

} // namespace
} // namespace harbinet

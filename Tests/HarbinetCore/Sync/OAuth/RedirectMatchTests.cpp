// Guards how the sign-in web window recognises the provider's redirect: by parsed scheme,
// host, port and path, never by a text prefix.
#include "Sync/OAuth/RedirectMatch.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(RedirectMatch, ComparesParsedSchemeHostPortAndPath) {
    struct Case {
        const char* redirect;
        const char* url;
        bool caught;
    };
    const Case cases[] = {
        {"https://login.test/common/oauth2/nativeclient",
         "https://login.test/common/oauth2/nativeclient?code=a&state=s", true},
        {"https://login.test/common/oauth2/nativeclient",
         "https://login.test/common/oauth2/nativeclient#code=a", true},
        {"https://login.test/common/oauth2/nativeclient",
         "https://LOGIN.test:443/common/oauth2/nativeclient?x", true},
        {"https://login.test/common/oauth2/nativeclient", "HTTPS://login.test/common/oauth2/nativeclient",
         true},
        {"https://web.test", "https://web.test/?code=a", true},
        {"https://web.test/", "https://web.test?code=a", true},
        // Text-prefix look-alikes that are other addresses.
        {"https://web.test/cb", "https://web.test/cb.evil.test/?code=a", false},
        {"https://web.test/cb", "https://web.test/cb/more?code=a", false},
        {"https://web.test/cb", "https://web.test/cbx", false},
        {"https://web.test", "https://web.test.evil.test/?code=a", false},
        {"https://web.test", "https://web.test@evil.test/?code=a", false},
        {"https://web.test/cb", "https://web.test/CB?code=a", false},
        {"https://web.test/cb", "http://web.test/cb?code=a", false},
        {"https://web.test/cb", "https://web.test:8443/cb?code=a", false},
        {"https://web.test/cb", "https://evil.test/?next=https://web.test/cb", false},
        {"https://web.test/cb", "about:blank", false},
        {"https://web.test/cb", "", false},
        {"", "https://web.test/cb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redirectMatch::isRedirect(c.redirect, c.url), c.caught) << c.redirect << " vs " << c.url;
    }
}

} // namespace
} // namespace harbinet

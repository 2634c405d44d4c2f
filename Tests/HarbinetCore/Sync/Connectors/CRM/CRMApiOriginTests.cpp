// Only a secure API root may receive a source's bearer token: https (plain http to 127.0.0.1
// alone, for local test servers), no user, nothing after the host but an optional "/".
#include "Sync/Connectors/CRM/CRMApiOrigin.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

TEST(CRMApiOriginTest, TakesOnlySecureApiRoots) {
    const struct {
        const char* address;
        std::optional<std::string> origin;
    } cases[] = {
        {"https://na1.salesforce.test", "https://na1.salesforce.test"},
        {"https://NA1.Salesforce.test/", "https://na1.salesforce.test"},
        {"https://api.test:443", "https://api.test"},
        {"https://api.test:8443", "https://api.test:8443"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"http://api.test", std::nullopt},       // the token would travel in the clear
        {"http://localhost:5000", std::nullopt}, // a name, not the loopback literal
        {"ftp://api.test", std::nullopt},
        {"https://api.test/services", std::nullopt}, // an API root has no path of its own
        {"https://api.test?x=1", std::nullopt},
        {"https://api.test#x", std::nullopt},
        {"https://user@api.test", std::nullopt},
        {"https://api.test@evil.test", std::nullopt},
        {"api.test", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CRM::apiOrigin(c.address), c.origin) << c.address;
    }
}

} // namespace
} // namespace harbinet

#include "Sync/Connectors/ServiceEndpoints.h"

#include "Sync/Connectors/Kestrune/KestruneConnector.h"

#include <gtest/gtest.h>

#include <map>

namespace harbinet {
namespace {

TEST(ServiceEndpoints, RealAddressesUnlessTheFileOrTheEnvironmentSaysOtherwise) {
    const auto none = ServiceEndpoints::load(ClientConfiguration(), {});
    EXPECT_EQ(none.oauth, OAuthEndpoints());
    EXPECT_EQ(none.kestrune, KestruneConnector::defaultBaseURL);

    const std::map<std::string, std::string> environment{{"HBT_ENDPOINT_GOOGLE_TOKEN", "http://127.0.0.1:9001"},
                                                         {"HBT_ENDPOINT_KESTRUNE", ""}};
    const auto configured = ServiceEndpoints::load(
        ClientConfiguration::parse("HBT_ENDPOINT_GOOGLE_TOKEN = http://127.0.0.1:1\n"
                                   "HBT_ENDPOINT_KESTRUNE = http://127.0.0.1:9002/kestrune/\n"
                                   "HBT_ENDPOINT_MICROSOFT_LOGIN = $(MICROSOFT_LOGIN)\n"),
        [&](const std::string& name) -> std::optional<std::string> {
            const auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        });
    EXPECT_EQ(configured.oauth.googleToken, "http://127.0.0.1:9001");          // the environment wins
    EXPECT_EQ(configured.kestrune, "http://127.0.0.1:9002/kestrune/");         // an empty variable does not
    EXPECT_EQ(configured.oauth.microsoftLogin, OAuthEndpoints().microsoftLogin); // a placeholder is no value
}

} // namespace
} // namespace harbinet

/*
 * Loads endpoint settings from a parsed configuration text and an environment lookup, then
 * compares each address with the expected one. Precedence runs from a non-empty environment value,
 * through a usable file value, to the built-in default. The later tests cover what loading does to
 * an address after choosing it: API roots get a fixed trailing-slash form, and a configured Zoho
 * API address joins the accepted hosts.
 */
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/ServiceEndpoints.h"
#include "Updates/UpdateCheck.h"

#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

TEST(ServiceEndpoints, RealAddressesUnlessTheFileOrTheEnvironmentSaysOtherwise) {
    const auto none = ServiceEndpoints::load(ClientConfiguration(), {});
    EXPECT_EQ(none.oauth, OAuthEndpoints());
    EXPECT_EQ(none.kestrune, KestruneConnector::defaultBaseURL);
    EXPECT_EQ(none.hubspotHelperPage, HubSpotConnector::defaultHelperPage);
    EXPECT_EQ(none.updateCheckin, UpdateCheck::checkinURL);
    EXPECT_EQ(none.updateDownload, UpdateCheck::downloadURL());

    // The three entries differ on purpose: the token address is also in the file, the Kestrune one
    // is set but empty, and the download address exists only here.
    const std::map<std::string, std::string> environment{
        {"HBT_ENDPOINT_GOOGLE_TOKEN", "http://127.0.0.1:9001"},
        {"HBT_ENDPOINT_KESTRUNE", ""},
        {"HBT_ENDPOINT_UPDATE_DOWNLOAD", "http://127.0.0.1:9003/get"}};
    const auto configured = ServiceEndpoints::load(
        ClientConfiguration::parse("HBT_ENDPOINT_GOOGLE_TOKEN = http://127.0.0.1:1\n"
                                   "HBT_ENDPOINT_KESTRUNE = http://127.0.0.1:9002/kestrune/\n"
                                   "HBT_ENDPOINT_MICROSOFT_LOGIN = $(MICROSOFT_LOGIN)\n"),
        [&](const std::string& name) -> std::optional<std::string> {
            // An unset variable gives nullopt while a set but empty one gives "", so the loader
            // sees both forms and must fall back to the file for each.
            const auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        });
    EXPECT_EQ(configured.oauth.googleToken, "http://127.0.0.1:9001");            // the environment wins
    EXPECT_EQ(configured.kestrune, "http://127.0.0.1:9002/kestrune/");           // an empty variable does not
    EXPECT_EQ(configured.oauth.microsoftLogin, OAuthEndpoints().microsoftLogin); // a placeholder is no value
    EXPECT_EQ(configured.updateDownload, "http://127.0.0.1:9003/get");
    EXPECT_EQ(configured.updateCheckin, UpdateCheck::checkinURL);
}

TEST(ServiceEndpoints, ApiRootsAreJoinableHoweverTheyWereWritten) {
    const auto real = ServiceEndpoints::load(ClientConfiguration(), {});
    EXPECT_EQ(real.googleApi, "https://www.googleapis.com/calendar/v3/");
    EXPECT_EQ(real.graph, "https://graph.microsoft.com/v1.0");

    const auto local = ServiceEndpoints::load(
        ClientConfiguration::parse("HBT_ENDPOINT_GOOGLE_API = http://127.0.0.1:9004/v3\n"
                                   "HBT_ENDPOINT_GRAPH = http://127.0.0.1:9005/v1.0/\n"),
        {});
    // The Google root gains the slash it was written without, while the Graph root below loses the
    // one it had.
    EXPECT_EQ(local.googleApi, "http://127.0.0.1:9004/v3/");
    EXPECT_EQ(local.graph, "http://127.0.0.1:9005/v1.0");
}

TEST(ServiceEndpoints, AnInstallationsZohoApiAddressIsOneASignInMayName) {
    const auto real = ServiceEndpoints::load(ClientConfiguration(), {});
    EXPECT_EQ(real.oauth.zohoApiHosts, OAuthEndpoints().zohoApiHosts);

    const auto local = ServiceEndpoints::load(
        ClientConfiguration::parse("HBT_ENDPOINT_ZOHO_API = http://127.0.0.1:9003\n"), {});
    EXPECT_EQ(local.oauth.zohoApi, "http://127.0.0.1:9003");
    // The configured address is appended after the built-in hosts, so those remain accepted too.
    EXPECT_EQ(local.oauth.zohoApiHosts.size(), OAuthEndpoints().zohoApiHosts.size() + 1);
    EXPECT_EQ(local.oauth.zohoApiHosts.back(), "http://127.0.0.1:9003");
}

} // namespace
} // namespace harbinet

// A Zoho connector over a signed-in session and the fake transport, with a fixed clock and
// the New York zone, for the request and write-back tests.
#pragma once

#include "Secrets/MemorySecretStore.h"
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/OAuth/OAuthSession.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

class ZohoFixture : public ::testing::Test {
protected:
    // 15 March 2024 14:00:00 UTC.
    static constexpr std::int64_t nowMillis = 1710511200000LL;
    static constexpr const char* api = "https://www.zohoapis.eu/crm/v2/";

    ZohoFixture() {
        secrets->set("refresh-1", "z1.refresh");
        secrets->set("https://www.zohoapis.eu", "z1.api_domain");
        OAuthEndpoints endpoints;
        endpoints.zohoAccounts = "https://accounts.zoho.test";
        session = std::make_shared<OAuthSession>(
            OAuthConfig::zoho("cid", "secret", {"ZohoCRM.modules.ALL"}, endpoints), secrets, "z1",
            fake.transport());
        session->store("access-1", std::nullopt, 3600);
        connector = std::make_shared<ZohoConnector>(
            session,
            ConnectorEnvironment{.clock = [] { return instantFromMillis(nowMillis); }, .zone = zone()});
    }

    static Calendar zone() { return *Calendar::named("America/New_York"); }
    static Instant now() { return instantFromMillis(nowMillis); }

    // The requests sent, without the session's own token requests.
    std::vector<HttpRequest> apiRequests() const {
        std::vector<HttpRequest> result;
        for (const auto& request : fake.requests()) {
            if (request.url.rfind("https://accounts.zoho.test", 0) != 0) {
                result.push_back(request);
            }
        }
        return result;
    }

    // A token endpoint that answers every refresh, for tests that drive a 401.
    void answerRefreshes() {
        fake.on("POST", "/oauth/v2/token",
                ScriptedReply::json(R"({"access_token":"access-2","expires_in":3600})"));
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeHttpTransport fake;
    std::shared_ptr<OAuthSession> session;
    std::shared_ptr<ZohoConnector> connector;
};

} // namespace harbinet::test

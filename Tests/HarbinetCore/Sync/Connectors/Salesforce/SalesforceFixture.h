// A Salesforce connector over a signed-in session and the fake transport, with a fixed clock
// and the New York zone, for the request and write-back tests.
#pragma once

#include "Secrets/MemorySecretStore.h"
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/OAuth/OAuthSession.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

class SalesforceFixture : public ::testing::Test {
protected:
    // 15 March 2024 14:00:00 UTC, 10:00 in New York.
    static constexpr std::int64_t nowMillis = 1710511200000LL;
    static constexpr const char* instance = "https://acme.my.salesforce.test";
    static constexpr const char* api = "https://acme.my.salesforce.test/services/data/v67.0/";

    SalesforceFixture() {
        secrets->set("refresh-1", "s1.refresh");
        secrets->set(instance, "s1.instance_url");
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = "https://login.salesforce.test";
        session = std::make_shared<OAuthSession>(OAuthConfig::salesforce("cid", "secret", endpoints), secrets,
                                                 "s1", fake.transport());
        session->store("access-1", std::nullopt, 3600);
        connector = std::make_shared<SalesforceConnector>(
            session,
            ConnectorEnvironment{.clock = [] { return instantFromMillis(nowMillis); }, .zone = zone()},
            SalesforceConnector::Options{.loginAddress = endpoints.salesforceLogin});
    }

    static Calendar zone() { return *Calendar::named("America/New_York"); }
    static Instant now() { return instantFromMillis(nowMillis); }

    // The requests sent, without the session's own token requests.
    std::vector<HttpRequest> apiRequests() const {
        std::vector<HttpRequest> result;
        for (const auto& request : fake.requests()) {
            if (request.url.find("/services/oauth2/token") == std::string::npos) {
                result.push_back(request);
            }
        }
        return result;
    }

    // A token endpoint that answers every refresh, for tests that drive a 401.
    void answerRefreshes() {
        fake.on("POST", "/services/oauth2/token",
                ScriptedReply::json(
                    R"({"access_token":"access-2","instance_url":"https://acme.my.salesforce.test"})"));
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeHttpTransport fake;
    std::shared_ptr<OAuthSession> session;
    std::shared_ptr<SalesforceConnector> connector;
};

} // namespace harbinet::test

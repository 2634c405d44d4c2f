// A HubSpot connector over a signed-in session that sends through a fake transport, with a
// fixed clock and zone, for the request and answer tests of the pull and the push.
#pragma once

#include "Secrets/MemorySecretStore.h"
#include "Support/FakeHttpTransport.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/OAuth/OAuthSession.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

inline OAuthEndpoints hubspotTestEndpoints() {
    OAuthEndpoints endpoints;
    endpoints.hubspotApp = "https://app.hubspot.test";
    endpoints.hubspotApi = "https://api.hubspot.test";
    return endpoints;
}

class HubSpotFixture : public ::testing::Test {
protected:
    static constexpr const char* api = "https://api.hubspot.test";
    static constexpr const char* objects = "/crm/v3/objects/";

    HubSpotFixture() {
        session = std::make_shared<OAuthSession>(
            OAuthConfig::hubspot("cid", "secret", "https://redirect.test/hubspot", hubspotTestEndpoints()),
            secrets, "hs1", fake.transport(), OAuthSession::Options{[] { return sessionNow; }, {}, {}});
        session->store("at-1", "rt-1", 3600);
        connector = std::make_unique<HubSpotConnector>(
            session, ConnectorEnvironment{.clock = [] { return now; }, .zone = test::berlin()},
            HubSpotConnector::Options{.apiHost = api});
    }

    // The requests sent to the CRM API (not those of the token endpoint).
    std::vector<HttpRequest> apiRequests() const {
        std::vector<HttpRequest> found;
        for (const auto& request : fake.requests()) {
            if (request.url.find("/crm/v3/") != std::string::npos) {
                found.push_back(request);
            }
        }
        return found;
    }

    static inline const Instant now = utc(2024, 6, 1, 12);
    static inline const Instant sessionNow = utc(2024, 6, 1, 12);

    FakeHttpTransport fake;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<OAuthSession> session;
    std::unique_ptr<HubSpotConnector> connector;
};

} // namespace harbinet::test

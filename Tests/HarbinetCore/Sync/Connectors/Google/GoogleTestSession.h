// The OAuth session of a Google source for the connector's tests: signed in with a fixed
// access token, so requests go straight to the given transport with "Bearer test-token".
// Token requests, which no test expects, go to `tokenHost` (a loopback address), never out.
#pragma once

#include "Secrets/MemorySecretStore.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HttpTransport.h"

#include <memory>
#include <string>
#include <utility>

namespace harbinet::test {

inline constexpr const char* googleTestToken = "test-token";

inline std::shared_ptr<OAuthSession> googleTestSession(HttpTransport transport,
                                                       std::shared_ptr<MemorySecretStore> secrets,
                                                       const std::string& sourceId = "g1",
                                                       const std::string& tokenHost = "http://127.0.0.1:9") {
    OAuthEndpoints endpoints;
    endpoints.googleAuthorization = tokenHost;
    endpoints.googleToken = tokenHost;
    OAuthSession::Options options;
    options.sleeper = [](Milliseconds) { return true; }; // a 429 or 503 is retried at once
    auto session =
        std::make_shared<OAuthSession>(OAuthConfig::google("test-client", "test-secret", endpoints),
                                       std::move(secrets), sourceId, std::move(transport), options);
    session->store(googleTestToken, "test-refresh", 3600);
    return session;
}

} // namespace harbinet::test

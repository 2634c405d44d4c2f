// A Google session for the connector's tests: requests go to the given transport with a fixed
// bearer token, and the account lives in a memory secret store under "<source>.account".
#pragma once

#include "Secrets/MemorySecretStore.h"
#include "Sync/Connectors/Google/GoogleSession.h"
#include "Sync/Transport/HttpTransport.h"

#include <memory>
#include <string>
#include <utility>

namespace harbinet::test {

inline constexpr const char* googleTestToken = "test-token";

inline GoogleSession googleTestSession(HttpTransport transport, std::shared_ptr<MemorySecretStore> secrets,
                                       const std::string& sourceId = "g1") {
    GoogleSession session;
    session.send = [transport = std::move(transport)](const HttpRequest& request) {
        HttpRequest authorised = request;
        authorised.headers.emplace_back("Authorization", std::string("Bearer ") + googleTestToken);
        return transport(authorised);
    };
    session.account = [secrets, sourceId] { return secrets->get(sourceId + ".account"); };
    session.setAccount = [secrets, sourceId](const std::string& account) { secrets->set(account, sourceId + ".account"); };
    session.signOut = [secrets, sourceId] {
        secrets->set(std::nullopt, sourceId + ".refresh");
        secrets->set(std::nullopt, sourceId + ".account");
    };
    return session;
}

} // namespace harbinet::test

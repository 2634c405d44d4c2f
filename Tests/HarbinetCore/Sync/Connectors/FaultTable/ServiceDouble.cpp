// The helpers every service double shares: the token endpoint and the signed-in session.
#include "ServiceDouble.h"

#include <utility>

namespace harbinet::test {

void serveTokens(FaultGate& gate) {
    gate.route("POST", ".*/token", FaultGate::Role::token, [](const RecordedRequest&) {
        return ScriptedReply::json(std::string(R"({"access_token": ")") + renewedAccessToken +
                                   R"(", "token_type": "Bearer", "expires_in": 3600})");
    });
}

bool bearerAccepted(const RecordedRequest& request) {
    const auto value = request.header("Authorization");
    return value == std::string("Bearer ") + firstAccessToken ||
           value == std::string("Bearer ") + renewedAccessToken;
}

std::vector<std::string> sessionSecrets(const std::string& clientSecret) {
    std::vector<std::string> all{storedRefreshToken};
    if (!clientSecret.empty()) {
        all.push_back(clientSecret);
    }
    return all;
}

std::shared_ptr<OAuthSession> signedInSession(OAuthConfig config, const DoubleSetup& setup) {
    OAuthSession::Options options;
    options.sleeper = setup.sleeper;
    auto session = std::make_shared<OAuthSession>(std::move(config), setup.secrets, setup.sourceId,
                                                  setup.transport, options);
    session->store(firstAccessToken, storedRefreshToken, 3600);
    return session;
}

std::string createdId(int n) {
    return "x" + std::to_string(n);
}

} // namespace harbinet::test

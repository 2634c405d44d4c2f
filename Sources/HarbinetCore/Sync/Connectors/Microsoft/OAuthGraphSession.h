// The Graph connector's session in the application: the source's OAuth session, which adds
// the bearer token, refreshes it and retries rejected or throttled requests.
#pragma once

#include "Sync/Connectors/Microsoft/GraphSession.h"

#include <memory>

namespace harbinet {

class OAuthSession;

class OAuthGraphSession final : public GraphSession {
public:
    explicit OAuthGraphSession(std::shared_ptr<OAuthSession> oauth);

    HttpResponse send(const HttpRequest& request) override;
    std::optional<std::string> account() const override;
    void setAccount(const std::string& name) override;
    void signOut() override;

private:
    std::shared_ptr<OAuthSession> oauth_;
};

} // namespace harbinet

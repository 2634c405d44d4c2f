// Forwards the Graph connector's needs to the source's OAuth session.
#include "Sync/Connectors/Microsoft/OAuthGraphSession.h"

#include "Sync/OAuth/OAuthSession.h"

#include <utility>

namespace harbinet {

OAuthGraphSession::OAuthGraphSession(std::shared_ptr<OAuthSession> oauth) : oauth_(std::move(oauth)) {}

HttpResponse OAuthGraphSession::send(const HttpRequest& request) {
    return oauth_->send(request);
}

std::optional<std::string> OAuthGraphSession::account() const {
    return oauth_->account();
}

void OAuthGraphSession::setAccount(const std::string& name) {
    oauth_->setAccount(name);
}

void OAuthGraphSession::signOut() {
    oauth_->signOut();
}

} // namespace harbinet

#include "FakeGraphSession.h"

#include "Sync/Contract/SyncError.h"

#include <algorithm>
#include <utility>

namespace harbinet::test {

FakeGraphSession::FakeGraphSession(HttpTransport transport, std::optional<std::string> account)
    : transport_(std::move(transport)), account_(std::move(account)) {}

HttpResponse FakeGraphSession::send(const HttpRequest& request) {
    if (signedOut()) {
        throw SyncError::notSignedIn();
    }
    HttpRequest authorised = request;
    std::erase_if(authorised.headers, [](const auto& field) { return field.first == "Authorization"; });
    authorised.headers.emplace_back("Authorization", std::string("Bearer ") + token);
    return transport_(authorised);
}

std::optional<std::string> FakeGraphSession::account() const {
    std::lock_guard lock(mutex_);
    return account_;
}

void FakeGraphSession::setAccount(const std::string& name) {
    std::lock_guard lock(mutex_);
    account_ = name;
}

void FakeGraphSession::signOut() {
    std::lock_guard lock(mutex_);
    account_.reset();
    signedOut_ = true;
}

bool FakeGraphSession::signedOut() const {
    std::lock_guard lock(mutex_);
    return signedOut_;
}

} // namespace harbinet::test

// The one error type every connector throws.
#include "Sync/Contract/SyncError.h"

#include <cstring>
#include <utility>

namespace harbinet {

SyncError::SyncError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}

SyncError SyncError::notConfigured(std::string text) {
    return {Kind::notConfigured, text};
}
SyncError SyncError::unauthorized(std::string text) {
    return {Kind::unauthorized, text};
}
SyncError SyncError::server(std::string text) {
    return {Kind::server, text};
}
SyncError SyncError::subscriptionRequired(std::string text) {
    return {Kind::subscriptionRequired, text};
}
SyncError SyncError::accessDenied(std::string text) {
    return {Kind::accessDenied, text};
}
SyncError SyncError::notSignedIn() {
    return {Kind::notSignedIn, "Sign in to sync."};
}
SyncError SyncError::keyringUnavailable() {
    return {Kind::notConfigured,
            "The desktop's keyring isn't available, so Harbinet can't keep this sign-in: install and start "
            "a Secret Service (GNOME Keyring or KWallet), then sign in again."};
}
SyncError SyncError::readOnly() {
    return {Kind::readOnly, "This calendar can't be changed from Harbinet."};
}

bool operator==(const SyncError& a, const SyncError& b) {
    // The two payload-free cases always carry their fixed text, so comparing texts is enough.
    return a.kind_ == b.kind_ && std::strcmp(a.what(), b.what()) == 0;
}

} // namespace harbinet

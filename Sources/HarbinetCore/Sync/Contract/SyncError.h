// The one error type every connector throws. Its text is shown to the user as it is (the
// source's last error), so the text cases carry a message the connector wrote for people,
// never a token, an Authorization header, a password or a raw answer body.
#pragma once

#include <stdexcept>
#include <string>

namespace harbinet {

class SyncError : public std::runtime_error {
public:
    enum class Kind {
        notConfigured,        // something the connector needs is not set up (client id, automation target)
        unauthorized,         // sign-in refused or expired
        server,               // the service or tool answered with an error
        subscriptionRequired, // the service refuses the account until its subscription is in order
        accessDenied,         // the operating system denies access
        notSignedIn,          // "Sign in to sync."
        readOnly,             // "This calendar can't be changed from Harbinet."
    };

    static SyncError notConfigured(std::string text);
    static SyncError unauthorized(std::string text);
    static SyncError server(std::string text);
    static SyncError subscriptionRequired(std::string text);
    static SyncError accessDenied(std::string text);
    static SyncError notSignedIn();
    static SyncError readOnly();
    // A sign-in whose secrets the desktop's keyring would not take (no Secret Service): the
    // sign-in fails with this plain sentence instead of looking signed in with nothing kept.
    static SyncError keyringUnavailable();

    Kind kind() const { return kind_; }
    // The user-readable text: the payload of a text case, else the case's fixed text.
    std::string errorDescription() const { return what(); }

    // Same case and, for the text cases, the same text.
    friend bool operator==(const SyncError& a, const SyncError& b);

private:
    SyncError(Kind kind, const std::string& text);

    Kind kind_;
};

} // namespace harbinet

// The request layer of the Kestrune connector: JSON objects posted to the service, the login
// that opens a session, the session's renewal and the sign-out.
//
// Every request is a POST of one JSON object to the base address plus a path; only a status of
// exactly 200 is an answer, read as a JSON object (anything else in the body reads as an empty
// object). Because every request carries the password
// digest, nothing is sent unless the base address is https (plain http is allowed only to 127.0.0.1, for
// local test servers), and no request or answer body is ever logged.
//
// The session text lives in memory only, under a lock that is never held across a request:
// the sync engine's run, the settings pane's sign-in check and a sign-out may use one session
// at once. Two callers that both find no session both log in, and the later login's session
// stays. Errors: SyncError with the texts the user sees, or the transport's TransportError.
#pragma once

#include "Sync/Connectors/Kestrune/KestruneAuth.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/HttpTransport.h"
#include "Sync/Transport/Redactor.h"
#include "Util/Instant.h"

#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class KestruneSession final {
public:
    // Login, logout and the change-stamp check.
    static constexpr Milliseconds shortTimeout{20'000};
    // Every request through `call`.
    static constexpr Milliseconds dataTimeout{300'000};

    // `baseURL` ends in "/v1/"; `build` is the application's build number in decimal and
    // `version` its version text ("1.0" is sent as "1.0.0").
    KestruneSession(KestruneAuth auth, std::string baseURL, std::string build, std::string version,
                    HttpTransport transport);
    KestruneSession(const KestruneSession&) = delete;
    KestruneSession& operator=(const KestruneSession&) = delete;

    const KestruneAuth& auth() const { return auth_; }

    // Posts `fields` to `path` and gives back the answer: a JSON object, or null for an answer of
    // any other kind. Throws SyncError::server "Kestrune
    // answered <status> to <path>." for any status but 200 (": <message>" in place of the full stop
    // when the answer's "Message", else its "Error", holds one: one line, secrets hidden), and
    // the transport's error unchanged.
    nlohmann::json post(std::string_view path, const nlohmann::json& fields, Milliseconds timeout) const;
    // Posts `fields` with the credentials and the session, logging in first when there is no
    // session. An answer whose "Error" or "Message" speaks of the session makes one new login
    // and one repeat, whose answer is given back as it is.
    nlohmann::json call(std::string_view path, const nlohmann::json& fields);
    // Opens a session, or throws: SyncError::notSignedIn without credentials (nothing is sent),
    // unauthorized when the service refuses them, server for any other refusal (with the
    // answer's "Message" as one line, the digest hidden).
    void login();
    // Logs out when there is a session and forgets it; never throws.
    void signOut() noexcept;
    bool hasSession() const;

    // The error of an account whose subscription is not in order. The service's answers as
    // the login reads them never name this case; it exists for the day one does.
    static SyncError subscriptionRequired(const std::string& message);
    // "major.minor.patch" from a version text; missing or unreadable parts are 0.
    static std::string threeNumberVersion(std::string_view version);

private:
    // Knows the secrets `request` carried, the password digest and the session.
    Redactor redactor(const HttpRequest& request) const;
    std::optional<std::string> session() const;
    void setSession(std::string session);
    // Sets "Session" to the current session, or removes it when there is none.
    void putSession(nlohmann::json& body) const;

    const KestruneAuth auth_;
    const std::string baseURL_;
    const std::string build_;
    const std::string version_;
    const HttpTransport transport_;

    mutable std::mutex lock_; // guards session_ only; never held across a request
    std::optional<std::string> session_;
};

} // namespace harbinet

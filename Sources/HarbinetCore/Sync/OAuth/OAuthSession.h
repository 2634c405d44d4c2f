// The OAuth 2.0 client of one source: its tokens, its authorised requests and its sign-in.
//
// Durable values live in the secret store under "<key>.<field>" (the key is the source id):
// "refresh" (the refresh token; its presence is what "signed in" means), "account" (a name
// to show), "tokenHost" (the data-centre address token requests go to, for providers that
// name one) and each of `config().savedTokenFields` (e.g. "instance_url", "api_domain"). So
// every session of one source (the connector's, the settings window's) shares one sign-in;
// only the short-lived access token and its expiry are private to a session object.
//
// Threads: every operation may be called from any thread and blocks its caller. One mutex
// guards the access token and its expiry and is held only while they are read or written,
// never across a request or a secret-store call. Refreshes are not coalesced: two callers that
// find the token stale both refresh, and the token stored last is the one used afterwards.
//
// Errors: `SyncError` values whose text is shown to the user (see each operation); the
// transport's `TransportError` passes through unchanged; a wait that the application's quit
// cuts short ends the operation with `SyncStopped` (reason `cancelled`). Nothing here logs a
// token, a code, a callback address or a token-endpoint body.
#pragma once

#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/SignInBrowser.h"
#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"
#include "Sync/Transport/HttpTransport.h"
#include "Sync/Transport/Redactor.h"
#include "Util/Instant.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace harbinet {

class SecretStore;

class OAuthSession final {
public:
    // The current time (token expiry).
    using Clock = std::function<Instant()>;
    // Waits the given time before a retry; returns false when the wait was cut short because
    // the application is quitting.
    using Sleeper = std::function<bool(Milliseconds)>;
    // Fills the buffer with bytes from a cryptographically secure source; false on failure.
    using RandomBytes = std::function<bool(unsigned char* buffer, std::size_t count)>;

    // What tests (and only they, as a rule) replace. Each empty member takes its default:
    // the system clock, a wait on StopSignal::application(), OpenSSL's RAND_bytes.
    struct Options {
        Clock clock;
        Sleeper sleeper;
        RandomBytes randomBytes;
    };

    static constexpr Milliseconds tokenRequestTimeout{30'000};
    // A token that expires within this margin counts as expired.
    static constexpr std::chrono::seconds expiryMargin{60};
    // The lifetime of a token whose answer gives none, and the most any answer may claim.
    static constexpr std::chrono::seconds defaultLifetime{3600};
    static constexpr std::chrono::seconds longestLifetime{31'536'000};
    // The pause before retrying a 429 or 503: the answer's Retry-After, at most the longest;
    // the default when it names none or no number of seconds.
    static constexpr Milliseconds defaultRetryWait{5'000};
    static constexpr Milliseconds longestRetryWait{60'000};

    // `secrets` is shared with every other session of the source; `key` is the source id.
    OAuthSession(OAuthConfig config, std::shared_ptr<SecretStore> secrets, std::string key,
                 HttpTransport transport, Options options = {});
    OAuthSession(const OAuthSession&) = delete;
    OAuthSession& operator=(const OAuthSession&) = delete;

    const OAuthConfig& config() const { return config_; }
    SecretStore& secrets() const { return *secrets_; }
    const std::string& key() const { return key_; }

    // ---- Stored values ------------------------------------------------------------------

    // A refresh token is stored (any value, an empty one too).
    bool isSignedIn() const;
    std::optional<std::string> account() const;
    void setAccount(const std::string& account);
    // The value kept from a token answer's field `field` (one of config().savedTokenFields).
    std::optional<std::string> saved(const std::string& field) const;

    // Takes tokens obtained outside this session's own sign-in. A refresh token that is
    // present and not empty replaces the stored one (else the stored one stays); when the
    // keyring refuses it, throws SyncError::keyringUnavailable() and keeps no access token. The
    // access token is used until `expiresIn` seconds from now (clamped to 0…longestLifetime),
    // but counts as valid for at least expiryMargin: so a lifetime of 60 s or less makes the
    // next request refresh first. A token holding a control character is refused with
    // SyncError::unauthorized and nothing is stored.
    void store(const std::string& access, const std::optional<std::string>& refresh, std::int64_t expiresIn);

    // Forgets the sign-in: removes "refresh", "account", "tokenHost" and the saved fields, and
    // drops the access token. Calls nobody and revokes nothing; never fails.
    void signOut();

    // A redactor that knows the secrets this session sends and keeps (the access token, the
    // stored refresh token, the client secret), for the text of an error built from an answer.
    Redactor redactor() const;

    // ---- Requests -----------------------------------------------------------------------

    // An access token valid for at least expiryMargin more, refreshed when needed.
    // Throws SyncError::notSignedIn ("Sign in to sync.") when no refresh token is stored;
    // SyncError::unauthorized("Sign-in expired. Sign in again. (<detail>)") when the token
    // endpoint refuses, where <detail> is the answer's error_description, else its error, as
    // one line with the request's secrets hidden (Redactor), else "HTTP <status>"; a refusal
    // with "invalid_grant" signs the source out first; SyncError::server("<serviceName> sent a
    // sign-in answer Harbinet couldn't read (HTTP <status>).") when the answer is neither
    // tokens nor a refusal (no "error", status not 400 or 401), which keeps the sign-in;
    // SyncError::keyringUnavailable() when a token the answer carries cannot be stored.
    std::string validToken();

    // Sends `request` with "Authorization: Bearer <token>" (replacing any such header) and
    // returns the answer of the last attempt, whatever its status: at most three requests.
    // A 401 on the first attempt drops the access token and tries once more; an answer that
    // asks to slow down (see asksToSlowDown) on the first or second attempt waits (see
    // retryWait) and tries again. Throws validToken()'s errors, the transport's, and
    // SyncStopped when the application quits during a wait.
    HttpResponse send(const HttpRequest& request);

    // The answer is a rate limit: a 429 or 503, or a 403 whose JSON error names one of
    // config().rateLimitReasons in "error.errors[].reason". A caller that reads a 403 as "no
    // access" asks this first.
    bool asksToSlowDown(const HttpResponse& response) const;

    // The pause a 429 or 503 answer asks for: its "Retry-After" value (name in any case) read
    // as a decimal number of seconds ("2", "1.5"), at most longestRetryWait; defaultRetryWait
    // when there is none or it is not such a number (an HTTP date, a negative value).
    static Milliseconds retryWait(const HttpResponse& response);

    // ---- Interactive sign-in ------------------------------------------------------------

    // Signs the source in with the authorization-code grant, protected by a random state and
    // (when config().usePKCE) a PKCE S256 challenge. `browser` shows the page and returns the
    // provider's redirect; on success the token answer is stored as by any token request, and
    // the data-centre token host of the callback too (only an https address on
    // config().tokenHosts). The account is not recorded. Throws, storing nothing:
    //   SyncError::notConfigured("Sign-in isn't set up in this build (no client ID).");
    //   SyncError::unauthorized("Sign-in couldn't start: the system's secure random source failed.");
    //   the browser function's own error, unchanged;
    //   SyncError::unauthorized("Sign-in failed: <error_description or error>") for a callback
    //     that carries an error, its text as one line with the sign-in's secrets hidden;
    //   SyncError::unauthorized("The sign-in response didn't match this request. Try again.")
    //     for a callback without this sign-in's state or without a code;
    // and the token request's errors for a refused code exchange (which never signs out);
    //   SyncError::keyringUnavailable() when the tokens cannot be stored (nothing is left stored).
    void signIn(const SignInBrowser& browser);

    // `count` bytes of the secure random source in base64url. Throws the random-source
    // SyncError above on failure: there is no weaker fallback.
    static std::string randomURLSafe(std::size_t count, const RandomBytes& randomBytes = {});

private:
    // Posts one token-endpoint request with `form` (client id, secret and scope added as
    // configured) and stores a good answer; throws the errors described at validToken().
    void requestToken(std::map<std::string, std::string> form);
    // The configured token URL, or the stored data-centre host with the token URL's path.
    std::string tokenAddress() const;
    std::string secretKey(const std::string& field) const;
    void setAccessToken(std::optional<std::string> token, Instant expiry);

    const OAuthConfig config_;
    const std::shared_ptr<SecretStore> secrets_;
    const std::string key_;
    const HttpTransport transport_;
    Clock clock_;
    Sleeper sleeper_;
    RandomBytes randomBytes_;

    mutable std::mutex lock_; // guards the two fields below only
    std::optional<std::string> accessToken_;
    Instant expiry_ = Instant::min();
};

} // namespace harbinet

// The part of one outside service that the fault table needs, served on the mock server: a
// calendar whose events the table names by subject, listed in pages of two, and the writes a
// push makes. Each connector's double lives in its own file and builds its connector over
// the table's transport and wait; the table itself knows nothing of any service.
#pragma once

#include "FaultGate.h"
#include "Records/CalendarEvent.h"
#include "Records/SourceKind.h"
#include "Secrets/MemorySecretStore.h"
#include "Support/MockHttpServer.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbinet::test {

// What the table hands a double.
struct DoubleSetup {
    MockHttpServer& server;
    FaultGate& gate;
    HttpTransport transport;       // to the mock server, with the table's short time-out
    OAuthSession::Sleeper sleeper; // the retry waits of sessions, recorded by the table
    std::shared_ptr<MemorySecretStore> secrets;
    std::string sourceId;
};

class ServiceDouble {
public:
    virtual ~ServiceDouble() = default;

    // The name the connector's errors give the service.
    virtual std::string service() const = 0;
    virtual SourceKind kind() const = 0;
    // The connector's requests go through an OAuth session, which waits on 429 and 503.
    virtual bool retriesWithWaits() const = 0;
    // The service answers 410 to a stale sync mark.
    virtual bool usesGone() const { return false; }
    // Any JSON object answering a change is the service's word that it was saved (its answer
    // to a change is not read), so an object the service did not send cannot be told apart.
    virtual bool takesAnyObjectAsSaved() const { return false; }
    virtual std::shared_ptr<CalendarConnector> connector() = 0;

    // ---- Refusals -----------------------------------------------------------------------
    // The service's documented error answer with `status` and `message` as its text for people.
    virtual ScriptedReply refusal(int status, const std::string& message) const = 0;
    // The connector shows that text in its errors (the CRMs and Kestrune do; Google and
    // Microsoft name the status only).
    virtual bool showsServiceMessage() const { return true; }
    // The secrets the connector holds beyond what its requests carry (a refresh token, a client
    // secret, a password), as a service that echoes could repeat them with the request.
    virtual std::vector<std::string> secrets() const = 0;

    // ---- The service's side -------------------------------------------------------------
    // A new event `day` days after the table's base day, an hour long.
    virtual void add(const std::string& subject, int day) = 0;
    virtual void rename(const std::string& subject, const std::string& newSubject) = 0;
    // The subjects of the events the service has (not deleted), sorted, repeats kept.
    virtual std::vector<std::string> subjects() const = 0;

    // ---- The local side -----------------------------------------------------------------
    // A new local event of the source, `day` days after the base day, in the double's calendar.
    virtual CalendarEvent localEvent(const std::string& subject, int day) const = 0;

    // 10:00 UTC of 15 March 2026: every double's "now".
    static Instant baseTime() { return Instant{DayKey::from(2026, 3, 15).days()} + std::chrono::hours{10}; }
    static Instant eventStart(int day) { return baseTime() + std::chrono::days{day} + std::chrono::hours{4}; }
};

using DoubleFactory = std::function<std::unique_ptr<ServiceDouble>(const DoubleSetup&)>;

// ---- Helpers the doubles share ------------------------------------------------------------

// The access token a double's session starts with, and the one a renewal gives.
inline constexpr const char* firstAccessToken = "first-access-token";
inline constexpr const char* renewedAccessToken = "renewed-access-token";
inline constexpr const char* storedRefreshToken = "stored-refresh-token";
// Serves the token endpoint of every provider (a POST to a path ending in "/token"): every
// renewal succeeds with renewedAccessToken. Added before a double's own routes.
void serveTokens(FaultGate& gate);
// The request carries one of the two access tokens as a bearer token.
bool bearerAccepted(const RecordedRequest& request);
// The secrets a session made by signedInSession holds: its refresh token and `clientSecret`
// (empty: none).
std::vector<std::string> sessionSecrets(const std::string& clientSecret);
// A session over `config` whose requests go through the setup's transport and waits, signed in.
std::shared_ptr<OAuthSession> signedInSession(OAuthConfig config, const DoubleSetup& setup);
// The id of the n-th event a double creates: "x1", "x2", ...
std::string createdId(int n);

} // namespace harbinet::test

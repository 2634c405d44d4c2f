// The connector of HubSpot sources: the account's meetings and calls as two calendars, kept in
// step both ways through HubSpot's CRM object API (version 3).
//
// A source's first pull lists every meeting and call; later pulls search for the records
// modified after the mark the previous pull left in the sync state ("since.<type>", the
// newest modification time seen, in milliseconds since 1970) and read the archived records
// archived after it as deletions. The pull is never complete, so a record that is merely
// absent from a pull is never removed locally. The push creates, changes and deletes one
// record per dirty event; a failed request becomes that event's error and the push goes on.
//
// Every request goes through the source's OAuthSession (bearer token, refresh, retries);
// answers are judged by CRM::check under the name "HubSpot". Outside ids and cursors are
// percent-encoded once where they enter an address. The connector keeps no state between
// calls and is safe to use from any thread.
//
// Signing a source in does not use the session's own browser flow: HubSpot's authorization
// runs through a helper page of our sync service, which holds the token answer under a
// random state until this application fetches it (`signIn`).
//
// Building one for the application: `make` (or `session` alone for the settings pane's
// sign-in) from the client configuration, the shared secret store, the source id, a
// transport and the OAuth endpoints.
#pragma once

#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/OAuth/OAuthEndpoints.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class ClientConfiguration;
class OAuthSession;
class SecretStore;

class HubSpotConnector final : public CalendarConnector {
public:
    using Json = nlohmann::json;
    using Clock = std::function<Instant()>;
    // Waits the given time; false when the wait was cut short because the application quits.
    using Sleeper = std::function<bool(Milliseconds)>;
    // Shows an address to the user (the settings pane opens it in the default browser).
    using Opener = std::function<void(const std::string& address)>;

    // Our sync service's sign-in helper page; a setting, so tests and other deployments can
    // point elsewhere. It must be https (plain http only to 127.0.0.1 or [::1], for tests).
    static constexpr std::string_view defaultHelperPage =
        "https://sync.quillmoor.com/admin/hubspot-not-oob.php";
    // What the settings pane allows a sign-in, and how often it asks the helper.
    static constexpr Milliseconds signInTimeout{600'000};
    static constexpr Milliseconds signInPollInterval{2'000};
    static constexpr Milliseconds helperRequestTimeout{20'000};
    static constexpr Milliseconds requestTimeout{60'000};
    // The lifetime of a helper token answer that names none a whole number of seconds.
    static constexpr std::int64_t defaultTokenLifetime = 1800;
    static constexpr int pageSize = 100;

    struct Options {
        // Scheme and host of the CRM API, without a path.
        std::string apiHost = OAuthEndpoints{}.hubspotApi;
    };

    struct SignInOptions {
        std::string helperPage = std::string(defaultHelperPage);
        Clock clock;     // none: the system clock
        Sleeper sleeper; // none: a wait that the application's quit cuts short
    };

    // The two object types, which are also the calendars' remote ids.
    static constexpr std::string_view meetings = "meetings";
    static constexpr std::string_view calls = "calls";

    // `oauth` is the source's session, shared with whoever built the connector, which carries
    // the requests; `environment` gives the creation time of pulled events and the mark of an
    // empty read, and the user's zone (none: the machine's at each pull and push).
    explicit HubSpotConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment = {});
    HubSpotConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment, Options options);

    // The source's session over the HubSpot configuration: the client id, secret and redirect
    // of `clients`, the token endpoint under `endpoints.hubspotApi`, the secrets under
    // "<sourceId>.<field>".
    static std::shared_ptr<OAuthSession> session(const ClientConfiguration& clients,
                                                 std::shared_ptr<SecretStore> secrets,
                                                 const std::string& sourceId, HttpTransport transport,
                                                 const OAuthEndpoints& endpoints = {});
    // The connector of a source, over `session(...)` with the environment's transport, its
    // requests going to `endpoints.hubspotApi`. Always built, signed in or not: without a stored sign-in
    // every request fails with "Sign in to sync.".
    static std::shared_ptr<HubSpotConnector>
    make(const ClientConfiguration& clients, std::shared_ptr<SecretStore> secrets,
         const std::string& sourceId, ConnectorEnvironment environment, const OAuthEndpoints& endpoints = {});

    SourceKind kind() const override { return SourceKind::hubspot; }
    bool canWrite() const override { return true; }
    const std::shared_ptr<OAuthSession>& oauth() const { return oauth_; }

    // "meetings" ("Meetings", the default) and "calls" ("Calls"), both writable; sends nothing.
    std::vector<RemoteCalendar> listCalendars() override;
    // The included calendars' types in the order given (other remote ids are ignored). Any
    // failing request fails the whole pull, and the state is then not advanced.
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event, in order; `lookup` is not used. A change sends only the properties
    // of the fields changed since the event's base (`base`; every property without one), and a
    // change of a record HubSpot no longer has (404) reports the event deleted. Never throws
    // for an answer of HubSpot or a failed transfer: those become the event's error.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // The push; a create `sent` names as sent before without an answer first searches for the
    // copy it may have made (lostCreate: its title, created since then, at its times) and takes
    // that over, writing the event's properties onto it, instead of creating another.
    std::vector<PushResult> pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                 const Lookup& lookup, const Lookup& base,
                                                 const SentCreates& sent) override;
    // Forgets the session's stored tokens.
    void signOut() override;

    // Sends one request through the session: `address` in full, a JSON `body` when given. A
    // DELETE answered 204 or 404 gives an empty object; every other answer passes CRM::check;
    // a body that is not a JSON object reads as an empty object.
    Json send(const std::string& method, const std::string& address,
              const std::optional<Json>& body = std::nullopt);

    // The property names read for each type, in the order requested.
    static const std::map<std::string, std::vector<std::string>, std::less<>>& props();
    // One record of `type` as an event, or none when it has no id, no properties object or no
    // readable start. `now` stamps the creation and local change; `zoneId` is the event's zone.
    // HubSpot has no all-day meetings: a meeting from one local midnight in that zone to a
    // later one is read as an all-day event over those days.
    static std::optional<CalendarEvent> event(const Json& record, std::string_view type, Instant now,
                                              const std::string& zoneId);
    // The properties written for an event of `type` ("calls", else a meeting); all texts. An
    // all-day event goes out as the whole days it covers in `zone`, local midnight to midnight.
    static Json properties(const CalendarEvent& event, std::string_view type,
                           const Calendar& zone = Calendar::utc());

    // Signs `oauth` in through the helper page: opens "<page>?action=add&state=<state>" with
    // `open`, then, until `timeout` has passed since `open` returned, waits `poll` and asks
    // "?action=get&state=<state>" for the token answer, which it stores in `oauth`; then asks
    // the helper to forget it ("?action=del&state=<state>", whose outcome is ignored). The
    // state is "qmhub-" and a new random UUID in lower case. Throws, storing nothing:
    //   SyncError::notConfigured when the helper page's address is not https;
    //   SyncError::unauthorized "HubSpot sign-in timed out." at the deadline;
    //   SyncError::unauthorized "HubSpot sign-in failed: <error_description or error>";
    //   the transport's error of a poll, unchanged; SyncStopped when the application quits.
    static void signIn(OAuthSession& oauth, const HttpTransport& transport, const Opener& open,
                       Milliseconds timeout = signInTimeout, Milliseconds poll = signInPollInterval);
    static void signIn(OAuthSession& oauth, const HttpTransport& transport, const Opener& open,
                       Milliseconds timeout, Milliseconds poll, const SignInOptions& options);

private:
    // The address of a type's records: the API host, "/crm/v3/objects/" and the type.
    std::string objects(std::string_view type) const;
    // The address of one record of a type, its id percent-encoded as a path segment.
    std::string object(std::string_view type, const std::string& id) const;

    // One type's records, every page; changes are appended, and the type's new mark returned.
    std::int64_t readAll(std::string_view type, std::vector<RemoteEvent>& changes);
    std::int64_t readChanges(std::string_view type, std::int64_t since, std::vector<RemoteEvent>& changes);
    // The deletions of records archived after `since`, every page of the archive.
    void readArchived(std::string_view type, std::int64_t since, std::vector<RemoteEvent>& changes);
    // Maps one answer page's records into `changes`, raising `newest` to their modification
    // times; gives the cursor of the next page, or none after the last.
    std::optional<std::string> takePage(const Json& answer, std::string_view type, std::int64_t& newest,
                                        std::vector<RemoteEvent>& changes) const;

    // Sends one request and gives its answer unjudged.
    HttpResponse exchange(const std::string& method, const std::string& address, const std::optional<Json>& body);
    PushResult pushOne(const CalendarEvent& event, const Lookup& base, const SentCreates& sent);
    // The id of the record of `type` a lost create of `event` made (`written` being what the
    // create sends), or none: asked only when `sent` names the event.
    std::optional<std::string> lostCopy(const CalendarEvent& event, std::string_view type,
                                        const Json& written, const SentCreates& sent);
    // Of the properties `all` written for `event`, those that carry a field changed since the
    // event's base (all without one).
    static Json changedProperties(const CalendarEvent& event, std::string_view type, const Json& all,
                                  const Lookup& base);

    const std::shared_ptr<OAuthSession> oauth_;
    const ConnectorEnvironment environment_;
    const Options options_;
};

} // namespace harbinet

// The connector of Zoho CRM sources: the CRM's two scheduling modules, Events (meetings) and
// Calls, offered as two calendars, pulled and written back over the CRM's REST API (version 2).
//
// A pull reads each included module page by page (200 records a page) with a modification
// watermark per module, sent as "If-Modified-Since", and then the module's deleted records since
// that watermark, also page by page; a module without a watermark is read whole, without
// deletions. Both pagings go through the paging guard. The pull never reports a complete set:
// removals come only from the deleted records. A push sends one request per dirty event: a POST
// or PUT of the module's record, or a DELETE that counts as done only when Zoho's answer says
// so for that record.
//
// Every request goes through the source's OAuth session, which adds the bearer token, to the
// account's data centre: the "api_domain" the sign-in saved, or Zoho's United States address
// when none is saved. The address is checked before every request: only an https address on
// the configured list of Zoho API hosts receives the token (see CRM::apiOrigin). External ids
// are percent-encoded once where they enter an address.
//
// Times: Zoho writes date-times with the account's local offset. The user's zone is taken from
// the environment at construction (the machine's zone then, when it names none) and used for the offsets
// written, for all-day days read and written, and as the zone of mapped events; the process zone is never
// read here.
//
// Threads: the connector keeps no mutable state; any operation may be called from any thread.
// Errors: the pull throws the first failing request's error (SyncError from the answer check
// or the session, the transport's TransportError) and then advances no watermark. The push
// never fails as a whole for Zoho's answers or the network: each event's failure is the
// `error` of its result.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/RemoteEvent.h"
#include "Sync/OAuth/OAuthEndpoints.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <chrono>
#include <cstddef>
#include <functional>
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

class ZohoConnector final : public CalendarConnector {
public:
    // The two modules, which are also the calendars' remote ids.
    static constexpr std::string_view eventsModule = "Events";
    static constexpr std::string_view callsModule = "Calls";
    static constexpr int pageSize = 200;
    static constexpr Milliseconds requestTimeout{60'000};
    // The watermark of a pull lies this far before the pull began, so a record changed while
    // the previous pull ran is read again rather than missed.
    static constexpr std::chrono::seconds watermarkLead{60};
    // A call whose duration cannot be read, and the least any call lasts.
    static constexpr std::chrono::seconds unknownCallLength{900};
    static constexpr std::chrono::seconds shortestCall{60};
    struct Options {
        // Where a source whose sign-in saved no API domain sends its requests, and every API
        // domain a sign-in may name (see OAuthEndpoints).
        std::string apiDomain = OAuthEndpoints{}.zohoApi;
        std::vector<std::string> apiHosts = OAuthEndpoints{}.zohoApiHosts;
        // The most pages one module's read may take (see PagingGuard); the fuzz targets lower it.
        std::size_t maxPages = PagingGuard::defaultMaxPages;
    };

    // The status of one answer and its body as a JSON object (an empty object when the body
    // is not one, and for 204 and 304, whose body is not read).
    struct Answer {
        int status = 0;
        nlohmann::json object = nlohmann::json::object();
    };

    // `oauth` is the source's session (never null), which carries the requests; `environment`
    // gives "now" for watermarks and the stamps of mapped events, and the user's zone.
    ZohoConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment);
    ZohoConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment, Options options);

    // The connector the application builds for a Zoho source: a session over the Zoho OAuth
    // configuration (client id, secret and scopes from `clients`, addresses from `endpoints`),
    // the shared secret store, the source id as key and the environment's transport; then the
    // connector over it with the environment, its API addresses from `endpoints` too. Sends nothing;
    // works whether or not the source is signed in (unsigned, every request fails with
    // "Sign in to sync.").
    static std::shared_ptr<ZohoConnector> make(const ClientConfiguration& clients,
                                               std::shared_ptr<SecretStore> secrets,
                                               const std::string& sourceId, ConnectorEnvironment environment,
                                               const OAuthEndpoints& endpoints = {});

    const std::shared_ptr<OAuthSession>& oauth() const { return oauth_; }

    SourceKind kind() const override { return SourceKind::zoho; }
    bool canWrite() const override { return true; }

    // "Events" (the default) and "Calls"; sends nothing.
    std::vector<RemoteCalendar> listCalendars() override;
    // The included calendars that are modules, in the order given; others are ignored. State
    // keys: "since." + module (the watermark, ISO 8601 in UTC); others pass through unchanged.
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event, in order; the lookup is not used. An update sends only the fields of
    // what changed since the event's base (`base`; all without one); an update of a record Zoho
    // no longer has reports the event deleted.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // The push; a create `sent` names as sent before without an answer first searches the module
    // for the copy it may have made (lostCreate: its title, created since then, at its times)
    // and takes that over, updating it with the event's fields, instead of creating another.
    std::vector<PushResult> pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                 const Lookup& lookup, const Lookup& base,
                                                 const SentCreates& sent) override;
    // Forgets the session's tokens and saved fields; tells Zoho nothing.
    void signOut() override;

    // The API base, "<api domain>/crm/v2/", read anew for each request. Throws
    // SyncError::unauthorized when the saved API domain is not an accepted one.
    std::string api() const;
    // Sends `method` to api() + `path` with the optional JSON body and watermark
    // ("If-Modified-Since"). 204 and 304 come back with an empty object; any other status
    // passes CRM::check with the name "Zoho". Throws the session's and the transport's errors.
    Answer send(const std::string& method, const std::string& path, const std::optional<nlohmann::json>& body,
                const std::optional<std::string>& since) const;

    // ---- Mapping ------------------------------------------------------------------------

    // One record of `module` as an event of the calendar of that name, or none when it has no
    // id (or an empty one) or no readable start. `now` stamps the event; `zone` is the user's.
    static std::optional<CalendarEvent> event(const nlohmann::json& record, std::string_view module,
                                              const Calendar& zone, Instant now);
    // A "Call_Duration" text ("minutes:seconds"): exactly two whole numbers among the pieces
    // between colons give minutes × 60 + seconds; anything else gives unknownCallLength. None
    // when the numbers are too large to be a duration.
    static std::optional<std::chrono::seconds> callDuration(std::string_view text);
    // The module an event belongs to: "Calls" exactly when its calendar is "Calls".
    static std::string moduleOf(const CalendarEvent& event);
    // The record written for `event` in `module` (without "id").
    static nlohmann::json record(const CalendarEvent& event, std::string_view module, const Calendar& zone);
    // "2025-03-04T10:00:00-05:00": whole seconds with the zone's offset, "Z" for a zero offset.
    static std::string dateTimeText(Instant t, const Calendar& zone);
    // "2025-03-04T15:00:00Z": UTC, whole seconds (the watermark's form).
    static std::string utcText(Instant t);

private:
    Instant now() const;
    // The origin of the account's API; throws as api() does.
    std::string apiOrigin() const;
    // Appends the module's records modified since `since` (all without one).
    void pullRecords(const std::string& module, const std::optional<std::string>& since, Instant now,
                     std::vector<RemoteEvent>& changes) const;
    // Appends the module's records deleted since `since`.
    void pullDeletions(const std::string& module, const std::string& since, Instant now,
                       std::vector<RemoteEvent>& changes) const;
    PushResult pushDeletion(const CalendarEvent& event, const std::string& module) const;
    PushResult pushSave(const CalendarEvent& event, const std::string& module, const Lookup& base,
                        const SentCreates& sent) const;
    // The id of the record of `module` a lost create of `event` made (`written` being what the
    // create sends), or none: asked only when `sent` names the event.
    std::optional<std::string> lostCopy(const CalendarEvent& event, const std::string& module,
                                        const nlohmann::json& written, const SentCreates& sent) const;

    const std::shared_ptr<OAuthSession> oauth_;
    const ConnectorEnvironment environment_;
    const Calendar zone_;
    const Options options_;
};

} // namespace harbinet

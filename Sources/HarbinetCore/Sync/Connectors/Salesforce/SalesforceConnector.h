// The connector of Salesforce sources: the org's Event records as one calendar, read with SOQL
// queries and written back over the REST API (version 67.0).
//
// A pull queries the Event records that are not series masters, following "nextRecordsUrl"
// page by page. A complete listing (the first pull, then once a day) reads those starting from
// two months before today and reports them as the complete set, so a record that left the
// user's view (handed to an owner the user cannot see) goes too: Salesforce lists deletions only
// of records the user can see. Other pulls read those changed after the saved point ("since", 60
// seconds before the previous pull began) by "SystemModstamp", which an automated process moves
// as well as a user (Salesforce's "System Fields": the field to replicate by), and the deletions
// since the saved point, at most 29 days back (as far as Salesforce keeps them). A push sends
// one request per dirty event: POST, PATCH or DELETE of the Event record.
//
// Every request goes through the source's OAuth session, which adds the bearer token, to the
// org's instance: the "instance_url" its sign-in saved (Salesforce's login address when none
// is saved), taken only when it is an https address (see CRM::apiOrigin). A next-records link
// is followed only when it is a path on that instance; any other link fails the pull. The SOQL
// text is built from fixed names and formatted instants only, and external ids are
// percent-encoded once where they enter an address.
//
// Times: the user's zone is taken from the environment at construction (the machine's zone then,
// when it names none) and used for the first pull's window, for
// all-day reminders (minutes after local midnight of the first day), and as the zone of mapped
// timed events; the process zone is never read here.
//
// Threads: the connector keeps no mutable state; any operation may be called from any thread.
// Errors: the pull throws the first failing request's error (SyncError from the answer check,
// the session or a refused link; the transport's TransportError) and returns nothing. The push
// never fails as a whole for Salesforce's answers or the network: each event's failure is the
// `error` of its result.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/RemoteEvent.h"
#include "Sync/OAuth/OAuthEndpoints.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <chrono>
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

class SalesforceConnector final : public CalendarConnector {
public:
    // The one calendar's remote id, which every mapped event carries.
    static constexpr std::string_view calendarId = "Event";
    // The REST API's path on the instance.
    static constexpr std::string_view apiPath = "/services/data/v67.0/";
    static constexpr Milliseconds requestTimeout{60'000};
    // The fields every query selects; the mapping reads these.
    static constexpr std::string_view fields =
        "Id, Subject, StartDateTime, EndDateTime, IsAllDayEvent, ActivityDate, DurationInMinutes, Location, "
        "Description, IsPrivate, ShowAs, IsReminderSet, ReminderDateTime, Type, LastModifiedDate, "
        "SystemModstamp";
    // The saved point lies this far before the pull began, so a record changed while the
    // previous pull ran is read again rather than missed.
    static constexpr std::chrono::seconds sinceLead{60};
    // How far back the deleted-records call reaches at most.
    static constexpr std::chrono::days deletionWindow{29};
    // A first pull reads events from this many calendar months before today.
    static constexpr int firstPullMonths = 2;
    // A complete listing is read again when the last one began this long before the pull.
    static constexpr std::chrono::hours fullListingEvery{24};

    struct Options {
        // For a source whose sign-in saved no instance address.
        std::string loginAddress = OAuthEndpoints{}.salesforceLogin;
    };

    // `oauth` is the source's session (never null), which carries the requests; `environment`
    // gives "now" for the pull's window and saved point and the stamps of mapped events, and
    // the user's zone.
    SalesforceConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment);
    SalesforceConnector(std::shared_ptr<OAuthSession> oauth, ConnectorEnvironment environment,
                        Options options);

    // The connector the application builds for a Salesforce source: a session over the
    // Salesforce OAuth configuration (client id and secret from `clients`, addresses from
    // `endpoints`, whose login address the connector also falls back to), the shared secret
    // store, the source id as key and the environment's transport; then the connector over it
    // with the environment. Sends nothing; works whether or not the source is signed in.
    static std::shared_ptr<SalesforceConnector>
    make(const ClientConfiguration& clients, std::shared_ptr<SecretStore> secrets,
         const std::string& sourceId, ConnectorEnvironment environment, const OAuthEndpoints& endpoints = {});

    const std::shared_ptr<OAuthSession>& oauth() const { return oauth_; }

    SourceKind kind() const override { return SourceKind::salesforce; }
    bool canWrite() const override { return true; }

    // The one calendar, "Event" named "Calendar", the default; sends nothing.
    std::vector<RemoteCalendar> listCalendars() override;
    // `included` is not consulted: the org has one calendar. State keys, ISO 8601 in UTC:
    // "since" (the saved point) and "listed" (when the last complete listing began; a state
    // without it counts from "since").
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event, in order; the lookup is not used. A change sends only the fields of
    // what changed since the event's base (`base`; all without one); a change of a record the
    // org no longer has reports the event deleted.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    // The push; a create `sent` names as sent before without an answer first queries for the
    // copy it may have made (lostCreate: its subject, created since then, at its times) and
    // takes that over, updating it with the event's fields, instead of creating another.
    std::vector<PushResult> pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                 const Lookup& lookup, const Lookup& base,
                                                 const SentCreates& sent) override;
    // Forgets the session's tokens and saved fields; tells Salesforce nothing.
    void signOut() override;

    // The instance's origin, read anew for each request. Throws SyncError::unauthorized when
    // the saved address is not a secure one.
    std::string instance() const;
    // The REST base: instance() + apiPath.
    std::string api() const;
    // Sends `method` with the optional JSON body to api() + `path`, or, for a path that starts
    // with "/", to instance() + `path` (a path starting with "//" is refused with
    // SyncError::server). 204, and 404 to a DELETE, come back as an empty object; any other
    // status passes CRM::check with the name "Salesforce"; a body that is not a JSON object
    // reads as an empty one. Throws the session's and the transport's errors.
    nlohmann::json send(const std::string& method, const std::string& path,
                        const std::optional<nlohmann::json>& body) const;

    // ---- Pull parts ---------------------------------------------------------------------

    // "2025-03-04T15:00:00Z": UTC, whole seconds; the form of date-times in SOQL text, in the
    // deleted-records range, in records written and in the saved point.
    static std::string soqlDate(Instant t);
    // "2025-03-04": a day as "ActivityDate" writes it.
    static std::string dayText(DayKey day);
    // The query of a pull: with `since`, the records whose "SystemModstamp" is after it;
    // without, those starting (or, for all-day events, dated) from two months before the start
    // of the day of `now` in `zone`.
    static std::string query(const std::optional<Instant>& since, Instant now, const Calendar& zone);
    // Throws SyncError::server unless `link` (a "nextRecordsUrl") is a path on the instance:
    // it starts with "/" but not "//".
    static void checkNextRecordsLink(const std::string& link);

    // ---- Mapping ------------------------------------------------------------------------

    // A date-time of a Salesforce answer: what parseInternetDateTime reads, and also the form Salesforce's
    // REST answers write, whose offset has no colon ("2024-03-15T13:00:00.000+0000").
    static std::optional<Instant> date(std::string_view text);

    // The busy status of a "ShowAs" value: "Free" 0, "Busy" 2, "OutOfOffice" 3, anything else 2.
    static int busyStatus(std::string_view showAs);
    // The "ShowAs" value of a busy status: 0 "Free", 3 "OutOfOffice", anything else "Busy".
    static std::string showAs(int busyStatus);
    // One Event record as an event, or none when it has no text "Id" (or an empty one) or no
    // usable start. `now` stamps the event; `zone` is the user's.
    static std::optional<CalendarEvent> event(const nlohmann::json& record, const Calendar& zone,
                                              Instant now);
    // The Event fields written for `event`.
    static nlohmann::json record(const CalendarEvent& event, const Calendar& zone);

private:
    Instant now() const;
    // Sends `method` as `send` does and gives back the answer unjudged.
    HttpResponse exchange(const std::string& method, const std::string& path,
                          const std::optional<nlohmann::json>& body) const;
    // The full address of `path` (see send).
    std::string address(const std::string& path) const;
    void appendRecords(const nlohmann::json& answer, Instant now, std::vector<RemoteEvent>& changes) const;
    void appendDeletions(Instant since, Instant now, std::vector<RemoteEvent>& changes) const;
    PushResult pushOne(const CalendarEvent& event, const Lookup& base, const SentCreates& sent) const;
    // The id of the Event a lost create of `event` made (`written` being what the create sends),
    // or none: asked only when `sent` names the event.
    std::optional<std::string> lostCopy(const CalendarEvent& event, const nlohmann::json& written,
                                        const SentCreates& sent) const;

    const std::shared_ptr<OAuthSession> oauth_;
    const ConnectorEnvironment environment_;
    const Calendar zone_;
    const Options options_;
};

} // namespace harbinet

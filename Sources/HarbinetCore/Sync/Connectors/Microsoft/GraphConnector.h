// The connector of Microsoft 365 and Outlook.com sources, over Microsoft Graph v1.0.
//
// Calendars are listed 100 to a page with their colours; the pull reads the account's master
// categories (a failure there is not a pull failure) and one calendar-view delta query per
// included calendar over a window of two months back to fourteen months ahead, 200 events to a
// page. The sync state holds the window's first month ("window", yyyymm) and each calendar's
// delta link ("delta.<calendar id>"): within one month a calendar is read incrementally from its
// link; a new month, a missing link or one 410 answer reads it in full and resets its local
// copies. The pull never reports a complete set; removals arrive as deleted changes.
//
// The push sends one request per dirty event and reports each failure in that event's result
// (see GraphConnectorPush.cpp). Every request carries the "Prefer" header asking for UTC times
// and plain-text bodies: without it Graph answers in the mailbox's zone and the times would be
// read wrongly as UTC. Next and delta links are followed only on the Graph root's own scheme,
// host and port, and ids go into addresses percent-encoded as path segments.
//
// Threads: no mutable state of its own; the session guards the tokens, so every operation may
// be called from any thread. Failures: SyncError (texts below) and the session's errors
// (SyncError, TransportError) pass through the calendar list and the pull; the push never
// throws them, only the session's SyncStopped when the application quits during a wait.
#pragma once

#include "Sync/Connectors/Microsoft/GraphConnectorOptions.h"
#include "Sync/Connectors/Microsoft/GraphSession.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class OAuthSession;

class GraphConnector final : public CalendarConnector {
public:
    using Options = GraphConnectorOptions;

    // The application's connector of one source: `oauth` is the source's session, made from
    // OAuthConfig::microsoft with the source id as its key, which carries the requests.
    // `environment` gives "now" for the pull window and the creation times of mapped events, and
    // the user's display zone, taken at construction (the machine's zone then, when it names
    // none), in which the pull window is laid out, timed events are stored and a rule's days are
    // read.
    GraphConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite, ConnectorEnvironment environment,
                   Options options = {});
    // The same over any session that authorises the requests (tests use a fixed token).
    GraphConnector(std::shared_ptr<GraphSession> session, bool canWrite, ConnectorEnvironment environment,
                   Options options = {});

    SourceKind kind() const override { return SourceKind::microsoft; }
    bool canWrite() const override { return canWrite_; }

    // Stores the account's name with the session first when none is stored (a failure there
    // is ignored). Throws SyncError::server "Microsoft calendar list failed (<status>)."
    std::vector<RemoteCalendar> listCalendars() override;
    // Throws SyncError::server "Microsoft events failed (<status>)." and, for a next or delta
    // link to another host, "Microsoft sent a link to another server.".
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event with a local id, in order; `lookup` is not used. An update sends
    // only the properties changed since `base`; a create carries a transactionId (createKey)
    // with which Graph answers a repeated create with the event it made the first time.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override { session_->signOut(); }

    // Sends one request through the session: `url` is the full address, `body` (when given)
    // goes as compact JSON, and `headers` are set after the default "Prefer" (a given "Prefer"
    // replaces it). The status is not checked.
    HttpResponse request(const std::string& url, const std::string& method,
                         const std::optional<nlohmann::json>& body = std::nullopt,
                         const HttpHeaders& headers = {}) const;

private:
    // The Graph root followed by `path`.
    std::string address(std::string_view path) const;
    // Throws unless `link` may be followed with the account's token.
    void checkLink(const std::string& link) const;
    void storeAccountIfMissing() const;
    std::vector<Category> categories() const;
    // Reads one calendar's pages into `changes`; returns the delta link that ended them.
    std::optional<std::string> pullCalendar(const std::string& calendarId, std::string url,
                                            const std::string& fullQuery, std::vector<RemoteEvent>& changes,
                                            std::vector<std::string>& resets) const;

    PushResult pushOne(const CalendarEvent& event, const Lookup& base) const;
    // `base` gives the copy both sides last agreed on: an update sends only what changed since.
    PushResult saveEvent(const CalendarEvent& event, const Lookup& base) const;
    PushResult deleteEvent(const CalendarEvent& event) const;
    // After a create was answered with event `id`: when that is the event an earlier attempt
    // made (its transactionId repeated, the first answer lost), the local edits made since are
    // patched onto it. `etag` takes the patched version. Gives the error text of a failure.
    std::optional<std::string> catchUpRepeatedCreate(const CalendarEvent& event, const nlohmann::json& body,
                                                     const nlohmann::json& answer, const std::string& id,
                                                     std::optional<std::string>& etag) const;
    // After a rule went out and Graph answered with a series master: removes the occurrences
    // the local series had deleted. Gives the error text of a failure, or none.
    std::optional<std::string> removeExceptedOccurrences(const CalendarEvent& event,
                                                         const std::string& masterId) const;
    // Deletes a series this push created but could not finish, so the next push does not
    // create a second one. Failures are only logged.
    void discardCreatedSeries(const std::string& masterId) const;

    std::shared_ptr<GraphSession> session_;
    bool canWrite_;
    ConnectorEnvironment environment_;
    Calendar zone_;
    Options options_;
};

} // namespace harbinet

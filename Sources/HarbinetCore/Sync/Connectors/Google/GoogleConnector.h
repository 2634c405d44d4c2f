// The connector of Google Calendar sources: the calendar list, the incremental pull with the
// service's sync tokens, and the push of local changes, over Calendar API v3.
//
// Every request goes through the source's OAuth session, which adds the bearer token. The sync
// state holds one entry per included calendar, "token." + its remote id, with the sync token
// of its last complete pull; a calendar without one is loaded in full from three calendar
// months back. Ids from the service are percent-encoded once as path segments. The mapping of
// one event object to a local event (GoogleConnectorMapping.cpp) and the event body written
// back (GoogleConnectorBody.cpp) are static functions that read nothing but their arguments.
//
// Threads: the connector keeps no mutable state; any operation may be called from any thread.
// Errors: the pull and the calendar list throw SyncError::server naming the status, and pass
// the session's SyncError and the transport's TransportError on unchanged. The push never
// fails as a whole: each event's failure is the `error` of its result.
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/EventFields.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Sync/Contract/RemoteEvent.h"
#include "Sync/Transport/HttpRequest.h"
#include "Sync/Transport/HttpResponse.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbinet {

class OAuthSession;

class GoogleConnector final : public CalendarConnector {
public:
    using Clock = std::function<Instant()>;
    using Query = std::map<std::string, std::string>;

    // The base of every request.
    static constexpr std::string_view defaultApi = "https://www.googleapis.com/calendar/v3/";
    // Google's event colour ids and their colours (RRGGBB).
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> eventColors{{
        {"1", "7986CB"},
        {"2", "33B679"},
        {"3", "8E24AA"},
        {"4", "E67C73"},
        {"5", "F6BF26"},
        {"6", "F4511E"},
        {"7", "039BE5"},
        {"8", "616161"},
        {"9", "3F51B5"},
        {"10", "0B8043"},
        {"11", "D50000"},
    }};
    static constexpr Milliseconds requestTimeout{60'000};

    struct Options {
        // The base of every request, ending in "/"; tests aim it at a loopback server.
        std::string api{defaultApi};
    };

    // `oauth` is the source's session (never null), which carries the requests; the connector
    // keeps it. `environment` gives "now" for the first-load window and for the stamps of mapped
    // events, and the user's zone (none: the machine's at each call).
    GoogleConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite,
                    ConnectorEnvironment environment = {});
    GoogleConnector(std::shared_ptr<OAuthSession> oauth, bool canWrite, ConnectorEnvironment environment,
                    Options options);

    SourceKind kind() const override { return SourceKind::google; }
    bool canWrite() const override { return canWrite_; }

    // Sends a GET of the base followed by `path`, with the query's items sorted by name.
    // Returns the answer whatever its status; throws what the session throws.
    HttpResponse get(const std::string& path, const Query& query) const;

    std::vector<RemoteCalendar> listCalendars() override;
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One request per event (two after a conflict), one result per event that has a local id,
    // in the given order.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override;

    // ---- Event mapping --------------------------------------------------------------------

    // One item of an event list as a change, or none when it has no id or no readable start.
    // `now` stamps the event; `user` is the zone of timed events that name none (the pull
    // passes the calendar's zone, which the list names, else the user's).
    static std::optional<RemoteEvent> remoteEvent(const nlohmann::json& item, const std::string& calendarId,
                                                  Instant now, const Calendar& user);
    // An RFC 3339 date-time with or without fractional seconds, "Z" or a numeric offset.
    static std::optional<Instant> parseDateTime(std::string_view text);

    // ---- Event body -----------------------------------------------------------------------

    // The JSON object describing `event` to the service. With a master external id the event
    // is one occurrence of that series and gets no "recurrence". Days in `exceptionDays` are
    // left out of the EXDATE line. `userZone` is the zone of a timed event without its own.
    static nlohmann::json body(const CalendarEvent& event, const std::optional<std::string>& masterExternalId,
                               const std::set<std::string>& exceptionDays, const std::string& userZone);
    // The members of `body` that carry `fields`, for a patch of an event the service holds:
    // events.patch keeps every member it is not given, so a field the user did not change (the
    // event's own zone, reminders set elsewhere) is never rewritten. The private extended
    // properties are named one by one, as the patch merges that object too.
    static nlohmann::json changedPart(const nlohmann::json& body, const EventFields& fields);
    // The id of the occurrence of series `master` that was scheduled to start at `original`.
    static std::string instanceId(const std::string& master, Instant original, bool allDay);

    // ---- Request parts --------------------------------------------------------------------

    // "2026-03-10T09:00:00Z": UTC, fractional seconds dropped.
    static std::string dateTimeText(Instant t);

private:
    struct PushContext;

    Calendar userCalendar() const;
    Instant now() const;
    HttpRequest request(const std::string& method, const std::string& path, const Query& query = {}) const;
    // Pulls one calendar into `result`: its changes and, after its last page, its new token.
    void pullCalendar(const SourceCalendar& calendar, const SyncState& state, PullResult& result) const;
    PushResult pushDeletion(const CalendarEvent& event, const std::string& calendarPath) const;
    PushResult pushSave(const CalendarEvent& event, const std::string& calendarPath,
                        PushContext& context) const;
    // Sends `fields` as a patch of the event at `eventPath` (with `ifMatch` when given) and reads
    // the answer. `remoteId` is the id the event has there; `heldThere` says the service is
    // known to have held it, so a 404 or 410 means it was deleted there.
    PushResult sendPatch(const CalendarEvent& event, const std::string& eventPath,
                         const std::string& remoteId, nlohmann::json fields,
                         const std::optional<std::string>& ifMatch, bool heldThere) const;
    // Turns the body of `event` into the fields of a PATCH of the copy at `eventPath`, which it
    // reads first: the other time form is cleared and the reminders are kept or merged. Returns
    // the error when the copy cannot be read.
    std::optional<std::string> preparePatch(const CalendarEvent& event, const std::string& eventPath,
                                            nlohmann::json& fields) const;
    // `event` as the service has it now, at `eventPath`, after it refused a change with 412: its
    // current copy, or a deletion when it is gone; none when it cannot be read.
    std::optional<RemoteEvent> currentVersion(const CalendarEvent& event, const std::string& eventPath) const;

    const std::shared_ptr<OAuthSession> oauth_;
    const bool canWrite_;
    const std::string api_;
    const ConnectorEnvironment environment_;
};

} // namespace harbinet

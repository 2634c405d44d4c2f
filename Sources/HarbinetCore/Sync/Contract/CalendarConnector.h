// The contract between the sync engine and one outside calendar account.
//
// The engine knows a connector only through this interface. Every operation blocks and is
// called on a worker thread; within one sync run the engine calls them one after another, but
// connectors of different sources run at the same time and the application also calls a
// connector directly (a calendar listing to check a new sign-in, a sign-out) while a run may be
// under way, so implementations must be safe to call from any thread. Failures are thrown as
// SyncError (or as the transport's TransportError, which the engine shows by its text).
#pragma once

#include "Records/CalendarEvent.h"
#include "Records/SourceCalendar.h"
#include "Records/SourceKind.h"
#include "Sync/Contract/PullResult.h"
#include "Sync/Contract/PushResult.h"
#include "Sync/Contract/RemoteCalendar.h"
#include "Util/Instant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbinet {

class CalendarConnector {
public:
    // The connector's private state, saved with the source between pulls.
    using SyncState = std::map<std::string, std::string>;
    // The stored event for a local id, or none. Thread-safe; valid only during the push it
    // is given to, so a connector must not keep it.
    using Lookup = std::function<std::optional<CalendarEvent>(std::int64_t localId)>;
    // For a local id, when an earlier run first sent the event's create without getting its
    // answer (none: never sent, or answered). Thread-safe; valid only during the push.
    using SentCreates = std::function<std::optional<Instant>(std::int64_t localId)>;

    virtual ~CalendarConnector() = default;
    CalendarConnector(const CalendarConnector&) = delete;
    CalendarConnector& operator=(const CalendarConnector&) = delete;

    // The kind of source served. The engine skips the calendar listing for local and kestrune.
    virtual SourceKind kind() const = 0;
    // Whether local changes may be pushed; when false the engine never calls push.
    virtual bool canWrite() const = 0;

    // The calendars the account offers.
    virtual std::vector<RemoteCalendar> listCalendars() = 0;
    // The remote changes since `state` was made (empty on the first sync), over the source's
    // included calendars in the store's order.
    virtual PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) = 0;
    // Sends the source's dirty events (series masters before their exceptions). At most one
    // result per event; an event without a result stays dirty. A throw fails the whole sync
    // and no result of the push is applied. `base` gives, for an event's local id, the copy both
    // sides last agreed on (none for an event never synced with one): an update of a service
    // that changes only the fields a request names sends only the fields changed since it
    // (eventFields::toSend), so nothing the user did not touch is written back.
    virtual std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                         const Lookup& base = {}) = 0;
    // The push the engine calls: `push`, told which creates were sent before without an answer
    // (`sent`). A create whose answer was lost may have made the event at the service all the
    // same; a connector of a service that takes no create id of the client's choosing overrides
    // this to look for that copy first (by what identifies the event, made no earlier than the
    // time given) and to take it over instead of creating a second one. The others push as usual.
    virtual std::vector<PushResult> pushAfterLostCreates(const std::vector<CalendarEvent>& events,
                                                         const Lookup& lookup, const Lookup& base,
                                                         const SentCreates& /*sent*/) {
        return push(events, lookup, base);
    }
    // Forgets the source's credentials and logs out of the service where it has a login.
    // Never throws.
    virtual void signOut() = 0;

protected:
    CalendarConnector() = default;
};

} // namespace harbinet

// One remote change found by a pull: a new or changed item, a deletion, or one cancelled
// occurrence of a series.
//
// The merge stores `event` as the connector filled it, except for the bookkeeping fields it
// owns (source id, dirty flag, the two modification times, local id and creation date), so a
// connector may leave those at their defaults. It reads `externalId` (a change without one, or
// with an empty one, is skipped and counted in the sync log), `rrule`, `exceptionDates` and
// `calendarRemoteId`.
#pragma once

#include "Records/CalendarEvent.h"
#include "Util/DayKey.h"
#include "Util/Instant.h"

#include <optional>
#include <string>
#include <utility>

namespace harbinet {

struct RemoteEvent {
    // One cancelled occurrence of a series: the master's external id and the occurrence's day.
    struct CancelledInstance {
        std::string parentExternalId;
        DayKey day;

        friend bool operator==(const CancelledInstance&, const CancelledInstance&) = default;
    };

    CalendarEvent event;                         // the remote item mapped to a local event; no autoid
    std::optional<std::string> parentExternalId; // a detached occurrence: its series master's external id
    std::optional<Instant> modified;             // the remote side's last modification time
    bool deleted = false;                        // the remote item is gone; only event.externalId matters
    // Set afterwards, only on a cancelled occurrence. When `event.externalId` is then the
    // occurrence's own id (not the series'), a detached copy stored under it is removed too.
    std::optional<CancelledInstance> cancelledInstance;

    RemoteEvent() = default;
    explicit RemoteEvent(CalendarEvent event, std::optional<std::string> parentExternalId = std::nullopt,
                         std::optional<Instant> modified = std::nullopt, bool deleted = false)
        : event(std::move(event)), parentExternalId(std::move(parentExternalId)), modified(modified),
          deleted(deleted) {}

    friend bool operator==(const RemoteEvent&, const RemoteEvent&) = default;
};

} // namespace harbinet

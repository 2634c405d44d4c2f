// The connector of the built-in local source. It has no remote side: a pull reports nothing and
// a push confirms every event, so a sync of the local source only commits local edits (clears
// dirty flags and removes soft-deleted rows).
#pragma once

#include "Sync/Contract/CalendarConnector.h"

namespace harbinet {

class LocalConnector final : public CalendarConnector {
public:
    LocalConnector() = default;

    SourceKind kind() const override { return SourceKind::local; }
    bool canWrite() const override { return true; }

    std::vector<RemoteCalendar> listCalendars() override;
    // No changes, the state handed back, not complete (nothing may be purged).
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // One result per event with a local id, keeping its external id; `lookup` is not used.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override {}
};

} // namespace harbinet

// The connector of the built-in local source.
#include "Sync/Connectors/Local/LocalConnector.h"

namespace harbinet {

std::vector<RemoteCalendar> LocalConnector::listCalendars() {
    return {};
}

PullResult LocalConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& /*included*/) {
    PullResult result;
    result.newState = state;
    result.isComplete = false;
    return result;
}

std::vector<PushResult> LocalConnector::push(const std::vector<CalendarEvent>& events,
                                             const Lookup& /*lookup*/, const Lookup& /*base*/) {
    std::vector<PushResult> results;
    for (const auto& event : events) {
        if (event.autoid) {
            results.push_back(PushResult{*event.autoid, event.externalId, std::nullopt, false, std::nullopt});
        }
    }
    return results;
}

} // namespace harbinet

// The connector of Outlook for Mac sources: every operation is one run of the Outlook automation
// script (OutlookScript), and the rows and props it exchanges are mapped by outlookMapping.
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"

#include "Sync/Connectors/OutlookMac/OutlookMapping.h"

#include <set>
#include <utility>

namespace harbinet {

using namespace std::chrono_literals;

OutlookMacConnector::OutlookMacConnector(OutlookScriptRun run, ConnectorEnvironment environment)
    : script_(std::move(run)), environment_(std::move(environment)) {}

OutlookScriptRun OutlookMacConnector::osascript(const std::filesystem::path& scriptPath) {
    return outlookScriptRunner::make(scriptPath);
}

Calendar OutlookMacConnector::calendar() const {
    return environment_.userZone();
}

OutlookScript::Check OutlookMacConnector::check() const {
    return script_.check();
}

std::vector<RemoteCalendar> OutlookMacConnector::listCalendars() {
    return script_.calendars();
}

PullResult OutlookMacConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    const auto rows = script_.list();

    std::set<std::string> includedIds;
    for (const auto& calendar : included) {
        includedIds.insert(calendar.remoteId);
    }
    const Calendar user = calendar();
    const Instant now = environment_.now();
    const Instant today = user.startOfDay(now);
    const Instant windowStart = user.addMonths(today, -2);
    const Instant windowEnd = user.addMonths(today, 14);

    PullResult result;
    for (const auto& row : rows) {
        auto event = outlookMapping::event(row, user, now);
        if (!event) {
            continue;
        }
        if (!includedIds.empty() && event->calendarRemoteId && !event->calendarRemoteId->empty() &&
            !includedIds.contains(*event->calendarRemoteId)) {
            continue;
        }
        if (event->rrule.empty() && (event->end < windowStart - 86400s || event->start > windowEnd)) {
            continue;
        }
        std::optional<Instant> modified;
        if (const auto it = row.find("modificationDate"); it != row.end() && it->is_string()) {
            modified = outlookMapping::parseDate(it->get<std::string>());
        }
        result.changes.emplace_back(std::move(*event), std::nullopt, modified, false);
    }
    result.newState = state;
    result.isComplete = true;
    return result;
}

std::vector<PushResult> OutlookMacConnector::push(const std::vector<CalendarEvent>& events,
                                                  const Lookup& /*lookup*/, const Lookup& /*base*/) {
    const Calendar user = calendar();
    return script_.push(events,
                        [&](const CalendarEvent& event) { return outlookMapping::props(event, user); });
}

} // namespace harbinet

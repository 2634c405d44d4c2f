// The connector of Outlook for Mac sources: every operation is one run of the Outlook automation
// script (OutlookScript), and the rows and props it exchanges are mapped by outlookMapping.
//
// The "list" command has no date range, so the connector applies the pull window itself (two
// months back, fourteen months ahead; repeating events always pass) and hands the sync state back
// untouched. The pull is complete: events that leave the window or an excluded calendar leave
// the database at the next sync. That is also why a "list" answer of the wrong shape fails the
// pull instead of reading as an empty calendar.
#pragma once

#include "Sync/Connectors/OutlookMac/OutlookScript.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptRunner.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/ConnectorEnvironment.h"
#include "Util/Calendar.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace harbinet {

class OutlookMacConnector final : public CalendarConnector {
public:
    // `environment` gives "now" for the pull window and creation times, and the user's zone
    // (none: the machine's at each call); its transport is not used.
    explicit OutlookMacConnector(OutlookScriptRun run, ConnectorEnvironment environment = {});

    // The runner of the script at `scriptPath` under the system's script host.
    static OutlookScriptRun osascript(const std::filesystem::path& scriptPath);

    SourceKind kind() const override { return SourceKind::outlookMac; }
    bool canWrite() const override { return true; }

    // Outlook's version and its number of calendar events, to test the connection.
    OutlookScript::Check check() const;
    std::vector<RemoteCalendar> listCalendars() override;
    PullResult pull(const SyncState& state, const std::vector<SourceCalendar>& included) override;
    // At most two runs: one "delete" for all deletions, then one "write" for all other events.
    // Detached occurrences are refused. `lookup` is not used.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const Lookup& lookup,
                                 const Lookup& base = {}) override;
    void signOut() override {}

private:
    Calendar calendar() const;

    const OutlookScript script_;
    const ConnectorEnvironment environment_;
};

} // namespace harbinet

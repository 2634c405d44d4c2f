// The commands the Outlook connector sends its automation script, and how their answers are read.
//
// Every command is one run of the script: "check", "calendars" and "list" take no payload;
// "write" and "delete" take one JSON array as their second argument. The script answers with one
// JSON value (an array or an object) on standard output, or with {"error": text}, which fails
// the operation with a server error "Outlook: <text>". A push costs at most two runs, "delete"
// then "write", whatever the number of events.
//
// Unlike a "calendars" answer of the wrong shape (no calendars), a "list" or "write" answer that
// is not an array of objects fails: an empty complete pull would purge every clean local copy,
// and a write without ids would create the same events in Outlook again at every sync.
//
// Mapping one Outlook row or event to and from a CalendarEvent is not done here: push() takes the
// props writer, and list() hands back the raw rows.
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptRunner.h"
#include "Sync/Contract/PushResult.h"
#include "Sync/Contract/RemoteCalendar.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace harbinet {

class OutlookScript final {
public:
    struct Check {
        std::string version;     // Outlook's version, empty when the answer has none
        std::int64_t events = 0; // the number of Outlook calendar events
        friend bool operator==(const Check&, const Check&) = default;
    };
    // The "props" object of one event to create or update.
    using PropsWriter = std::function<nlohmann::json(const CalendarEvent&)>;

    static constexpr const char* refusedOccurrenceText =
        "Change single occurrences of an Outlook series in Outlook itself.";
    static constexpr const char* refusedWritePrefix = "Outlook didn't save an event: ";

    explicit OutlookScript(OutlookScriptRun run);

    // Runs one command and reads its answer: throws the run's error, SyncError::server when the
    // output is not a JSON array or object, or "Outlook: <text>" for an error answer.
    nlohmann::json json(const std::vector<std::string>& arguments) const;

    Check check() const;
    std::vector<RemoteCalendar> calendars() const;
    // The event rows, in the script's order; each is a JSON object.
    std::vector<nlohmann::json> list() const;
    // Refusals of detached occurrences, then the deletions, then the answered writes.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events, const PropsWriter& props) const;

    // {"key": local id in decimal, "props": props, "id": Outlook id?, "calendar": Outlook calendar id?}
    static nlohmann::json writeItem(const CalendarEvent& event, nlohmann::json props);

private:
    OutlookScriptRun run_;
};

} // namespace harbinet

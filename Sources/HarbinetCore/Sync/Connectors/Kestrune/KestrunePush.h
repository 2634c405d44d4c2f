// The bookkeeping of a Kestrune push, apart from the sending: which events become inserts,
// updates and deletes, their upload records and the keys that match answers back to events,
// the cutting of each list into requests, and the reading of the service's answers into push
// results. The connector sends the batches one at a time (KestruneConnector::push).
//
// A new event goes up with a temporary key "temp<local id>" that the answer names it by, and
// with an id chosen here that stays the same for the event on every try (its create key as a
// UUID), so an insert whose answer was lost lands on the row it made before rather than on a
// second one; a new series' occurrences in the same push name that id as their parent before
// the service has answered. An insert is
// saved only when the answer names it, an update or a delete likewise: a record the answer's
// list leaves out (or refuses) leaves its event unsaved, so it stays dirty and goes up again.
// An answer without a list for the batch's kind is no answer to it: the batch failed. An update
// or delete answered "NOT FOUND" names a row the service no longer has: the event is reported
// deleted (for an update the engine then keeps the user's version).
#pragma once

#include "Records/CalendarEvent.h"
#include "Sync/Connectors/Kestrune/KestruneCategoryColor.h"
#include "Sync/Contract/CalendarConnector.h"
#include "Sync/Contract/PushResult.h"
#include "Util/Calendar.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace harbinet::kestrunePush {

// The limits of one "update.php" request: records and bytes of their compact JSON (the
// envelope and the credentials are not counted). A single larger record goes alone.
inline constexpr std::size_t maxBatchRecords = 200;
inline constexpr std::size_t maxBatchBytes = 2'000'000;

enum class Change { insert, update, remove };

// The records of one kind and, for each, the key its answer names it by → its local id
// ("TempId" for inserts, the remote "Id" for updates and deletes).
struct Outgoing {
    std::vector<nlohmann::json> records;
    std::map<std::string, std::int64_t> keys;
};

struct Plan {
    // Deleted events the service never had: done without a request.
    std::vector<PushResult> withoutRequest;
    Outgoing inserts;
    Outgoing updates;
    Outgoing deletes;

    Outgoing& of(Change change);
};

// Sorts `events` (series before their detached occurrences) into the three lists. Events
// without a local id are left out. `newId` gives a new event its id.
Plan plan(const std::vector<CalendarEvent>& events, const CalendarConnector::Lookup& lookup,
          const KestruneColorLookup& categoryColors, const std::string& deviceId, const Calendar& machineZone,
          const std::function<std::string(const CalendarEvent&)>& newId);

// The records in order, cut into batches within the limits; no batch for no records.
std::vector<std::vector<nlohmann::json>> batches(const std::vector<nlohmann::json>& records);

// The "update.php" body of one batch: "Table" "Calendar" and the batch under its kind's list,
// the other two lists empty.
nlohmann::json request(Change change, const std::vector<nlohmann::json>& batch);

// The keys that one answer list accepts, each → the remote id to keep. A list of objects
// accepts each object whose "Result" reads "1" or "OK" (any case): its "TempId" → its "Id" (or
// the temporary key itself without one), and its "Id" → itself. An object accepts each key
// whose value reads "1" or "OK". Anything else accepts nothing.
std::map<std::string, std::string> results(const nlohmann::json* list);
// The keys that one answer list says the service does not have: an object's keys whose value
// reads "NOT FOUND" (any case), a list's objects' "Id" whose "Result" reads so.
std::set<std::string> missing(const nlohmann::json* list);

// The results of one answered batch, in the order of its records. Throws SyncError::server
// when the answer has no list (of either form) for the batch's kind.
std::vector<PushResult> answered(Change change, const std::vector<nlohmann::json>& batch,
                                 const nlohmann::json& answer,
                                 const std::map<std::string, std::int64_t>& keys);
// The results of a batch that got no answer: each event keeps its state and carries `error`.
std::vector<PushResult> unanswered(Change change, const std::vector<nlohmann::json>& batch,
                                   const std::map<std::string, std::int64_t>& keys, const std::string& error);

} // namespace harbinet::kestrunePush

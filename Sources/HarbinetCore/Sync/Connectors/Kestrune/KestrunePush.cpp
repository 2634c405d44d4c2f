// Planning a Kestrune push and reading its answers.
#include "Sync/Connectors/Kestrune/KestrunePush.h"

#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Kestrune/KestruneText.h"
#include "Sync/Contract/SyncError.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

namespace harbinet::kestrunePush {
namespace {

using Json = nlohmann::json;
using kestruneText::str;

const char* listName(Change change) {
    switch (change) {
    case Change::insert:
        return "Inserts";
    case Change::update:
        return "Updates";
    case Change::remove:
        return "Deletes";
    }
    return "Inserts";
}

std::string upper(const Json* value) {
    std::string text = str(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isAcceptance(const Json* value) {
    const std::string text = upper(value);
    return text == "1" || text == "OK";
}

// The service's word for a row it no longer has (deleted at the service or by another device).
bool isMissing(const Json* value) {
    return upper(value) == "NOT FOUND";
}

// A remote id worth the name: the store may hold an empty one, which the service never gave.
std::optional<std::string> remoteId(const CalendarEvent& event) {
    if (event.externalId && !event.externalId->empty()) {
        return event.externalId;
    }
    return std::nullopt;
}

std::optional<std::string> parentRemoteId(const CalendarEvent& event,
                                          const std::map<std::int64_t, std::string>& newSeriesIds,
                                          const CalendarConnector::Lookup& lookup) {
    if (!event.parentId) {
        return std::nullopt;
    }
    if (const auto made = newSeriesIds.find(*event.parentId); made != newSeriesIds.end()) {
        return made->second;
    }
    if (const auto parent = lookup ? lookup(*event.parentId) : std::nullopt) {
        return remoteId(*parent);
    }
    return std::nullopt;
}

std::size_t encodedSize(const Json& record) {
    return record.dump(-1, ' ', false, Json::error_handler_t::replace).size();
}

// The record's key in the answer and its event's local id, or none for a record of no event.
std::optional<std::pair<std::string, std::int64_t>> keyOf(Change change, const Json& record,
                                                          const std::map<std::string, std::int64_t>& keys) {
    std::string key = str(record, change == Change::insert ? "TempId" : "Id");
    const auto found = keys.find(key);
    if (found == keys.end()) {
        return std::nullopt;
    }
    return std::pair{std::move(key), found->second};
}

} // namespace

Outgoing& Plan::of(Change change) {
    switch (change) {
    case Change::insert:
        return inserts;
    case Change::update:
        return updates;
    case Change::remove:
        return deletes;
    }
    return inserts;
}

Plan plan(const std::vector<CalendarEvent>& events, const CalendarConnector::Lookup& lookup,
          const KestruneColorLookup& categoryColors, const std::string& deviceId, const Calendar& machineZone,
          const std::function<std::string(const CalendarEvent&)>& newId) {
    std::set<std::int64_t> parents;
    for (const auto& event : events) {
        if (event.parentId) {
            parents.insert(*event.parentId);
        }
    }
    Plan plan;
    std::map<std::int64_t, std::string> newSeriesIds;
    for (const auto& event : events) {
        if (!event.autoid) {
            continue;
        }
        const std::int64_t localId = *event.autoid;
        const auto id = remoteId(event);
        if (event.deleted) {
            if (id) {
                plan.deletes.records.push_back(Json{{"Id", *id}});
                plan.deletes.keys[*id] = localId;
            } else {
                plan.withoutRequest.push_back(
                    PushResult{localId, std::nullopt, std::nullopt, true, std::nullopt});
            }
            continue;
        }
        Json record = kestruneMapping::record(event, parentRemoteId(event, newSeriesIds, lookup),
                                              categoryColors, deviceId, machineZone);
        if (id) {
            record["Id"] = *id;
            plan.updates.records.push_back(std::move(record));
            plan.updates.keys[*id] = localId;
            continue;
        }
        // Every new row goes up under an id of its own choosing, the same on every try, so an
        // insert whose answer was lost is stored again under the id it already has there
        // instead of as a second row; a new series' occurrences name it as their parent.
        record["Id"] = newId(event);
        if (parents.contains(localId)) {
            newSeriesIds[localId] = record["Id"];
        }
        const std::string tempId = "temp" + std::to_string(localId);
        record["TempId"] = tempId;
        plan.inserts.records.push_back(std::move(record));
        plan.inserts.keys[tempId] = localId;
    }
    return plan;
}

std::vector<std::vector<Json>> batches(const std::vector<Json>& records) {
    std::vector<std::vector<Json>> cut;
    std::vector<Json> current;
    std::size_t bytes = 0;
    for (const auto& record : records) {
        const std::size_t size = encodedSize(record);
        const bool fits =
            current.size() < maxBatchRecords && (current.empty() || bytes + size <= maxBatchBytes);
        if (!fits) {
            cut.push_back(std::move(current));
            current.clear();
            bytes = 0;
        }
        current.push_back(record);
        bytes += size;
    }
    if (!current.empty()) {
        cut.push_back(std::move(current));
    }
    return cut;
}

Json request(Change change, const std::vector<Json>& batch) {
    Json body = {{"Table", "Calendar"},
                 {"Inserts", Json::array()},
                 {"Updates", Json::array()},
                 {"Deletes", Json::array()}};
    body[listName(change)] = batch;
    return body;
}

std::map<std::string, std::string> results(const Json* list) {
    std::map<std::string, std::string> accepted;
    if (list == nullptr) {
        return accepted;
    }
    if (list->is_object()) {
        for (const auto& [key, status] : list->items()) {
            if (isAcceptance(&status)) {
                accepted[key] = key;
            }
        }
        return accepted;
    }
    if (!list->is_array() ||
        !std::all_of(list->begin(), list->end(), [](const Json& item) { return item.is_object(); })) {
        return accepted;
    }
    for (const auto& item : *list) {
        const auto result = item.find("Result");
        if (!isAcceptance(result == item.end() ? nullptr : &*result)) {
            continue;
        }
        const std::string id = str(item, "Id");
        const std::string tempId = str(item, "TempId");
        if (!tempId.empty()) {
            accepted[tempId] = id.empty() ? tempId : id;
        }
        if (!id.empty()) {
            accepted[id] = id;
        }
    }
    return accepted;
}

std::set<std::string> missing(const Json* list) {
    std::set<std::string> gone;
    if (list == nullptr) {
        return gone;
    }
    if (list->is_object()) {
        for (const auto& [key, status] : list->items()) {
            if (isMissing(&status)) {
                gone.insert(key);
            }
        }
    } else if (list->is_array()) {
        for (const auto& item : *list) {
            const auto result = item.is_object() ? item.find("Result") : item.end();
            if (item.is_object() && result != item.end() && isMissing(&*result)) {
                gone.insert(str(item, "Id"));
            }
        }
    }
    return gone;
}

std::vector<PushResult> answered(Change change, const std::vector<Json>& batch, const Json& answer,
                                 const std::map<std::string, std::int64_t>& keys) {
    // Only an object answers a batch; anything else (not JSON, a list, a bare value) may not
    // come from the service at all.
    if (!answer.is_object()) {
        throw SyncError::server("Kestrune didn't say whether it saved the changes.");
    }
    const auto found = answer.find(listName(change));
    // The service leaves out the list of a kind (or sends it empty) when it has nothing to
    // report: the updates and deletions of the batch are stored, the inserts are not, since
    // only the list gives a new record its id. A list of another kind of value is not an
    // answer to the batch at all.
    const bool silent = found == answer.end() || found->is_null() ||
                        ((found->is_array() || found->is_object()) && found->empty());
    if (!silent && !(found->is_array() || found->is_object())) {
        throw SyncError::server("Kestrune didn't say whether it saved the changes.");
    }
    // A list of either form speaks for every record it leaves out.
    const auto accepted = silent ? std::map<std::string, std::string>{} : results(&*found);
    const auto gone = silent ? std::set<std::string>{} : missing(&*found);

    std::vector<PushResult> out;
    for (const auto& record : batch) {
        const auto key = keyOf(change, record, keys);
        if (!key) {
            continue;
        }
        const auto& [name, localId] = *key;
        PushResult result{localId, std::nullopt, std::nullopt, false, std::nullopt};
        const auto hit = accepted.find(name);
        switch (change) {
        case Change::insert:
            if (hit != accepted.end()) {
                result.externalId = hit->second;
            } else if (const std::string id = str(record, "Id"); !id.empty() && accepted.contains(id)) {
                result.externalId = id;
            } else {
                result.error = "Kestrune didn't save \u201C" + str(record, "Subject") + "\u201D.";
            }
            break;
        case Change::update:
            if (silent || hit != accepted.end()) {
                result.externalId = name;
            } else if (gone.contains(name)) {
                // The row was deleted meanwhile: the engine keeps the user's version.
                result.deleted = true;
            } else {
                result.error = "Kestrune didn't save a change.";
            }
            break;
        case Change::remove:
            if (silent || hit != accepted.end() || gone.contains(name)) {
                result.deleted = true;
            } else {
                result.error = "Kestrune didn't delete a record.";
            }
            break;
        }
        out.push_back(std::move(result));
    }
    return out;
}

std::vector<PushResult> unanswered(Change change, const std::vector<Json>& batch,
                                   const std::map<std::string, std::int64_t>& keys,
                                   const std::string& error) {
    std::vector<PushResult> out;
    for (const auto& record : batch) {
        if (const auto key = keyOf(change, record, keys)) {
            out.push_back(PushResult{key->second, std::nullopt, std::nullopt, false, error});
        }
    }
    return out;
}

} // namespace harbinet::kestrunePush

// The HubSpot pull: a full list the first time, then searches for what changed after the mark
// and the archive for what was deleted after it.
//
// The mark of a type is the newest "hs_lastmodifieddate" seen, in milliseconds since 1970,
// and moves only after a type's last page, so a pull that fails half-way is repeated whole.
// The archive is listed in HubSpot's own order, not by archive time, so every page of it is
// read and filtered by "archivedAt": deletions beyond the first hundred archived records are
// seen too.
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Contract/PagingGuard.h"
#include "Sync/Contract/ServiceAnswer.h"
#include "Util/DecimalText.h"
#include "Util/InternetDateTime.h"
#include "Util/UrlEncoding.h"

#include <algorithm>

namespace harbinet {
namespace {

using Json = nlohmann::json;

std::string stateKey(std::string_view type) {
    return "since." + std::string(type);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

// The page's records. HubSpot's list, search and archive answers always carry "results"
// (an empty list when nothing matches), so an answer without that list is not HubSpot's and
// fails with its plain error rather than reading as "nothing changed".
const Json& results(const Json& answer) {
    const auto found = answer.find("results");
    if (found == answer.end() || !found->is_array()) {
        throw serviceAnswer::unreadable("HubSpot");
    }
    return *found;
}

// The cursor of the page after this one. An empty cursor names no page, so it ends the paging
// like a missing one.
std::optional<std::string> nextCursor(const Json& answer) {
    const auto paging = answer.find("paging");
    if (paging == answer.end() || !paging->is_object()) {
        return std::nullopt;
    }
    const auto next = paging->find("next");
    if (next == paging->end() || !next->is_object() || !next->contains("after")) {
        return std::nullopt;
    }
    std::string cursor = CRM::text((*next)["after"]);
    if (cursor.empty()) {
        return std::nullopt;
    }
    return cursor;
}

Json searchBody(std::int64_t since, const std::vector<std::string>& properties,
                const std::optional<std::string>& after) {
    Json body = {
        {"filterGroups", Json::array({{{"filters", Json::array({{{"propertyName", "hs_lastmodifieddate"},
                                                                 {"operator", "GT"},
                                                                 {"value", std::to_string(since)}}})}}})},
        {"properties", properties},
        {"sorts", Json::array({{{"propertyName", "hs_lastmodifieddate"}, {"direction", "ASCENDING"}}})},
        {"limit", HubSpotConnector::pageSize},
    };
    if (after) {
        body["after"] = *after;
    }
    return body;
}

// The deletion of an archived record: only its id matters to the merge.
RemoteEvent deletion(const std::string& id, Instant archivedAt, Instant now) {
    CalendarEvent event;
    event.externalId = id;
    event.start = archivedAt;
    event.end = archivedAt;
    event.modifiedPC = now;
    event.createDate = now;
    return RemoteEvent(std::move(event), std::nullopt, archivedAt, true);
}

} // namespace

PullResult HubSpotConnector::pull(const SyncState& state, const std::vector<SourceCalendar>& included) {
    PullResult result;
    result.newState = state;
    for (const auto& calendar : included) {
        const auto known = props().find(calendar.remoteId);
        if (known == props().end()) {
            continue;
        }
        const std::string& type = known->first;
        const auto stored = state.find(stateKey(type));
        const auto since = stored == state.end() ? std::nullopt : parseDecimalInt64(stored->second);
        const std::int64_t newest =
            since ? readChanges(type, *since, result.changes) : readAll(type, result.changes);
        result.newState[stateKey(type)] =
            std::to_string(newest > 0 ? newest : millisSinceEpoch(environment_.now()));
    }
    return result;
}

std::int64_t HubSpotConnector::readAll(std::string_view type, std::vector<RemoteEvent>& changes) {
    const std::string first = objects(type) + "?limit=" + std::to_string(pageSize) + "&properties=" +
                              urlEncoding::queryComponent(joined(props().find(type)->second));
    std::int64_t newest = 0;
    PagingGuard guard("HubSpot");
    std::optional<std::string> cursor;
    do {
        guard.nextPage(cursor.value_or(std::string()));
        const Json answer =
            send("GET", cursor ? first + "&after=" + urlEncoding::queryComponent(*cursor) : first);
        cursor = takePage(answer, type, newest, changes);
        guard.holding(changes.size(), environment_.recordsPerPull);
    } while (cursor);
    return newest;
}

std::int64_t HubSpotConnector::readChanges(std::string_view type, std::int64_t since,
                                           std::vector<RemoteEvent>& changes) {
    const std::string address = objects(type) + "/search";
    const auto& properties = props().find(type)->second;
    std::int64_t newest = since;
    PagingGuard guard("HubSpot");
    std::optional<std::string> cursor;
    do {
        guard.nextPage(cursor.value_or(std::string()));
        const Json answer = send("POST", address, searchBody(since, properties, cursor));
        cursor = takePage(answer, type, newest, changes);
        guard.holding(changes.size(), environment_.recordsPerPull);
    } while (cursor);
    readArchived(type, since, changes);
    return newest;
}

void HubSpotConnector::readArchived(std::string_view type, std::int64_t since,
                                    std::vector<RemoteEvent>& changes) {
    const std::string first = objects(type) + "?archived=true&limit=" + std::to_string(pageSize);
    const Instant now = environment_.now();
    PagingGuard guard("HubSpot");
    std::optional<std::string> cursor;
    do {
        guard.nextPage(cursor.value_or(std::string()));
        const Json answer =
            send("GET", cursor ? first + "&after=" + urlEncoding::queryComponent(*cursor) : first);
        for (const auto& record : results(answer)) {
            const std::string id = CRM::text(record, "id");
            const auto archivedAt =
                record.is_object() && record.contains("archivedAt") && record["archivedAt"].is_string()
                    ? parseInternetDateTime(record["archivedAt"].get<std::string>())
                    : std::nullopt;
            // Archived no later than the mark: the previous pulls saw it already.
            if (id.empty() || !archivedAt || millisSinceEpoch(*archivedAt) <= since) {
                continue;
            }
            changes.push_back(deletion(id, *archivedAt, now));
        }
        cursor = nextCursor(answer);
    } while (cursor);
}

std::optional<std::string> HubSpotConnector::takePage(const Json& answer, std::string_view type,
                                                      std::int64_t& newest,
                                                      std::vector<RemoteEvent>& changes) const {
    const Instant now = environment_.now();
    const std::string zoneId = environment_.userZone().zoneId();
    for (const auto& record : results(answer)) {
        auto mapped = event(record, type, now, zoneId);
        if (!mapped) {
            continue;
        }
        if (mapped->modifiedHH) {
            newest = std::max(newest, millisSinceEpoch(*mapped->modifiedHH));
        }
        const auto modified = mapped->modifiedHH;
        changes.emplace_back(std::move(*mapped), std::nullopt, modified, false);
    }
    return nextCursor(answer);
}

} // namespace harbinet

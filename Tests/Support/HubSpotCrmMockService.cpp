// The stateful stand-in for HubSpot's CRM object API: its meetings and calls, the paged
// listings and searches over them, and the writes that create, change and archive them.
#include "HubSpotCrmMockService.h"

#include "Sync/Connectors/CRM/CRM.h"
#include "Util/Instant.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <date/date.h>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Record = HubSpotCrmMockService::Record;

constexpr std::size_t pageSize = 2;

std::string iso(std::int64_t ms) {
    return date::format("%FT%TZ", instantFromMillis(ms));
}

// A filter of the CRM search against one record: its stamps as milliseconds, its other
// properties as text.
bool holds(const Json& filter, const Record& record) {
    const std::string name = filter.value("propertyName", "");
    const std::string op = filter.value("operator", "");
    const std::string value = filter.value("value", "");
    std::optional<std::int64_t> stamp;
    if (name == "hs_lastmodifieddate") {
        stamp = record.modified;
    } else if (name == "hs_createdate") {
        stamp = record.created;
    }
    if (stamp) {
        const std::int64_t wanted = std::stoll(value);
        return op == "EQ"    ? *stamp == wanted
               : op == "GT"  ? *stamp > wanted
               : op == "GTE" ? *stamp >= wanted
               : op == "LT"  ? *stamp < wanted
               : op == "LTE" ? *stamp <= wanted
                             : false;
    }
    return op == "EQ" && CRM::text(record.properties, name) == value;
}

// Whether a record matches a search body: every filter of some group holds (no group: all do).
bool matchesSearch(const Json& body, const Record& record) {
    const Json groups = body.value("filterGroups", Json::array());
    if (groups.empty()) {
        return true;
    }
    return std::any_of(groups.begin(), groups.end(), [&](const Json& group) {
        const Json filters = group.value("filters", Json::array());
        return std::all_of(filters.begin(), filters.end(), [&](const Json& f) { return holds(f, record); });
    });
}

} // namespace

void HubSpotCrmMockService::loseNextCreate(bool stored) {
    std::lock_guard lock(mutex_);
    loseCreate_ = stored;
}

void HubSpotCrmMockService::serve(MockHttpServer& server) {
    server.onRequest("*", objectsPattern,
                     [this](const RecordedRequest& request) { return objects(request); });
}

ScriptedReply HubSpotCrmMockService::objects(const RecordedRequest& request) {
    if (!options_.authorised(request)) {
        return ScriptedReply::json(R"({"status":"error","category":"EXPIRED_AUTHENTICATION"})", 401);
    }
    std::lock_guard lock(mutex_);
    const std::string rest = request.path.substr(std::string("/crm/v3/objects/").size());
    const auto slash = rest.find('/');
    const std::string type = rest.substr(0, slash);
    const std::string tail =
        slash == std::string::npos ? "" : urlEncoding::percentDecode(rest.substr(slash + 1));
    const auto query = urlEncoding::parseQuery(request.query);
    if (request.method == "GET" && tail.empty()) {
        const bool archived = urlEncoding::firstValue(query, "archived") == "true";
        return listing(
            type, [&](const Record& r) { return r.archivedAt.has_value() == archived; },
            urlEncoding::firstValue(query, "after"), archived);
    }
    if (request.method == "POST" && tail == "search") {
        const Json body = Json::parse(request.body);
        const auto after = body.contains("after") ? std::optional<std::string>(body["after"]) : std::nullopt;
        return listing(
            type, [&](const Record& r) { return !r.archivedAt && matchesSearch(body, r); }, after, false);
    }
    if (request.method == "POST" && tail.empty()) {
        if (loseCreate_) {
            const bool stored = *loseCreate_;
            loseCreate_.reset();
            const std::string id =
                stored ? write(type, Json::parse(request.body)["properties"], std::nullopt) : "";
            return ScriptedReply::cutOff(Json{{"id", id}}.dump(), 0);
        }
        const std::string id = write(type, Json::parse(request.body)["properties"], std::nullopt);
        return ScriptedReply::json(Json{{"id", id}}.dump(), 201);
    }
    Record* record = find(type, tail);
    if (!record || record->archivedAt) {
        return ScriptedReply::json(R"({"status":"error","message":"Object not found"})", 404);
    }
    if (request.method == "PATCH") {
        write(type, Json::parse(request.body)["properties"], tail);
        return ScriptedReply::json(Json{{"id", tail}}.dump());
    }
    if (request.method == "DELETE") {
        record->archivedAt = tick();
        return ScriptedReply::text("", 204);
    }
    return ScriptedReply::text("unexpected", 405);
}

// One page of the matching records in order of modification; the cursor is an offset.
template <typename Filter>
ScriptedReply HubSpotCrmMockService::listing(const std::string& type, Filter matches,
                                             const std::optional<std::string>& after, bool archived) {
    std::vector<Record> found;
    for (const auto& record : records_[type]) {
        if (matches(record)) {
            found.push_back(record);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Record& a, const Record& b) { return a.modified < b.modified; });
    const std::size_t from = after ? std::stoul(*after) : 0;
    Json results = Json::array();
    for (std::size_t i = from; i < found.size() && i < from + pageSize; ++i) {
        Json item = {{"id", found[i].id}, {"properties", found[i].properties}, {"archived", archived}};
        item["properties"]["hs_lastmodifieddate"] = iso(found[i].modified);
        item["properties"]["hs_createdate"] = iso(found[i].created);
        if (found[i].archivedAt) {
            item["archivedAt"] = iso(*found[i].archivedAt);
        }
        results.push_back(item);
    }
    Json answer = {{"results", results}};
    if (from + pageSize < found.size()) {
        answer["paging"] = {{"next", {{"after", std::to_string(from + pageSize)}}}};
    }
    return ScriptedReply::json(answer.dump());
}

std::string HubSpotCrmMockService::put(const std::string& type, Json properties,
                                       std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    return write(type, std::move(properties), std::move(id));
}

void HubSpotCrmMockService::archive(const std::string& type, const std::string& id) {
    std::lock_guard lock(mutex_);
    find(type, id)->archivedAt = tick();
}

void HubSpotCrmMockService::purge(const std::string& type, const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(records_[type], [&](const Record& record) { return record.id == id; });
}

std::optional<Record> HubSpotCrmMockService::record(const std::string& type, const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(type);
    if (found != records_.end()) {
        for (const auto& record : found->second) {
            if (record.id == id) {
                return record;
            }
        }
    }
    return std::nullopt;
}

std::vector<Record> HubSpotCrmMockService::records(const std::string& type) const {
    std::lock_guard lock(mutex_);
    const auto found = records_.find(type);
    return found == records_.end() ? std::vector<Record>{} : found->second;
}

std::multiset<std::string> HubSpotCrmMockService::active() const {
    std::lock_guard lock(mutex_);
    std::multiset<std::string> titles;
    for (const auto& [type, records] : records_) {
        for (const auto& record : records) {
            if (!record.archivedAt) {
                titles.insert(
                    type + "/" +
                    CRM::text(record.properties, type == "calls" ? "hs_call_title" : "hs_meeting_title"));
            }
        }
    }
    return titles;
}

std::string HubSpotCrmMockService::write(const std::string& type, Json properties,
                                         std::optional<std::string> id) {
    Record* record = id ? find(type, *id) : nullptr;
    if (!record) {
        records_[type].push_back(
            Record{id.value_or(options_.createdId(++created_)), Json::object(), 0, std::nullopt, 0});
        record = &records_[type].back();
    }
    record->properties.update(properties);
    record->modified = tick();
    if (record->created == 0) {
        record->created = record->modified;
    }
    return record->id;
}

Record* HubSpotCrmMockService::find(const std::string& type, const std::string& id) {
    for (auto& record : records_[type]) {
        if (record.id == id) {
            return &record;
        }
    }
    return nullptr;
}

std::int64_t HubSpotCrmMockService::tick() {
    if (options_.clock) {
        return millisSinceEpoch(options_.clock());
    }
    return options_.clockStart + 1000 * ++ticks_;
}

} // namespace harbinet::test

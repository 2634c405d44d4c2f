// The stateful stand-in for the calendar service of Google sources: its stored events and
// versions, and the answers of the calendar list, the paged event list and the event writes.
#include "GoogleCalendarMockService.h"

#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/OAuth/UrlEncoding.h"

#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

std::map<std::string, std::string> queryItems(const std::string& query) {
    std::map<std::string, std::string> items;
    for (const auto& item : urlEncoding::parseQuery(query)) {
        items[item.name] = item.value.value_or("");
    }
    return items;
}

std::string idIn(const RecordedRequest& r) {
    return urlEncoding::percentDecode(
        r.path.substr(std::string(GoogleCalendarMockService::eventsPath).size() + 1));
}

ScriptedReply unauthorised() {
    return ScriptedReply::json("{}", 401);
}

} // namespace

void GoogleCalendarMockService::serve(MockHttpServer& server) {
    const std::string events = eventsPath;
    server.onRequest("GET", calendarsPath, [this](const RecordedRequest& r) { return calendars(r); });
    server.onRequest("GET", events, [this](const RecordedRequest& r) { return list(r); });
    server.onRequest("GET", events + "/([^/]+)", [this](const RecordedRequest& r) { return read(r); });
    server.onRequest("PATCH", events + "/([^/]+)", [this](const RecordedRequest& r) { return patch(r); });
    server.onRequest("POST", events, [this](const RecordedRequest& r) { return insert(r); });
    server.onRequest("DELETE", events + "/([^/]+)", [this](const RecordedRequest& r) { return remove(r); });
}

bool GoogleCalendarMockService::isNextPage(const RecordedRequest& r) {
    return queryItems(r.query).contains("pageToken");
}

ScriptedReply GoogleCalendarMockService::calendars(const RecordedRequest& r) const {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    return ScriptedReply::json(
        R"({"items": [{"id": "me@example.org", "summary": "Me", "accessRole": "owner", "primary": true}]})");
}

ScriptedReply GoogleCalendarMockService::list(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    const auto query = queryItems(r.query);
    std::lock_guard lock(mutex_);
    const bool incremental = query.contains("syncToken");
    const int since = incremental ? std::stoi(query.at("syncToken").substr(1)) : 0;
    std::vector<Json> items;
    for (const auto& [id, event] : events_) {
        const bool cancelled = event.value("status", "") == "cancelled";
        // A full load leaves out deleted events but, as the service does, keeps the cancelled
        // occurrences of series.
        if (versions_.at(id) > since && (incremental || !cancelled || event.contains("recurringEventId"))) {
            items.push_back(event);
        }
    }
    const std::size_t offset = query.contains("pageToken") ? std::stoul(query.at("pageToken")) : 0;
    Json page = {{"items", Json::array()}};
    for (std::size_t i = offset; i < items.size() && i < offset + 2; ++i) {
        page["items"].push_back(items[i]);
    }
    if (offset + 2 < items.size()) {
        page["nextPageToken"] = std::to_string(offset + 2);
    } else {
        page["nextSyncToken"] = "v" + std::to_string(version_);
    }
    return ScriptedReply::json(page.dump());
}

ScriptedReply GoogleCalendarMockService::read(const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const auto it = events_.find(idIn(r));
    return it == events_.end() ? ScriptedReply::json("{}", 404) : ScriptedReply::json(it->second.dump());
}

ScriptedReply GoogleCalendarMockService::patch(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    std::lock_guard lock(mutex_);
    const std::string id = idIn(r);
    const auto it = events_.find(id);
    if (it == events_.end()) {
        return ScriptedReply::json("{}", 404);
    }
    if (const auto ifMatch = r.header("If-Match"); ifMatch && *ifMatch != it->second.at("etag")) {
        return ScriptedReply::json(R"({"error": {"code": 412}})", 412);
    }
    Json event = it->second;
    event.merge_patch(Json::parse(r.body));
    store(std::move(event));
    return ScriptedReply::json(events_.at(id).dump());
}

ScriptedReply GoogleCalendarMockService::insert(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    std::lock_guard lock(mutex_);
    Json event = Json::parse(r.body);
    event["id"] = options_.insertedId(++inserts_);
    const std::string id = event["id"];
    store(std::move(event));
    return ScriptedReply::json(events_.at(id).dump());
}

ScriptedReply GoogleCalendarMockService::remove(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    std::lock_guard lock(mutex_);
    const auto it = events_.find(idIn(r));
    if (it == events_.end() || it->second.value("status", "") == "cancelled") {
        return ScriptedReply::json("{}", 410);
    }
    Json event = it->second;
    event["status"] = "cancelled";
    store(std::move(event));
    return ScriptedReply::text("", 204);
}

void GoogleCalendarMockService::put(Json event) {
    std::lock_guard lock(mutex_);
    store(std::move(event));
}

void GoogleCalendarMockService::change(const std::string& id, const std::string& member, Json value) {
    std::lock_guard lock(mutex_);
    Json event = events_.at(id);
    event[member] = std::move(value);
    store(std::move(event));
}

Json GoogleCalendarMockService::event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return events_.at(id);
}

std::vector<Json> GoogleCalendarMockService::events() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> events;
    for (const auto& [id, event] : events_) {
        events.push_back(event);
    }
    return events;
}

std::vector<Json> GoogleCalendarMockService::live() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> events;
    for (const auto& [id, event] : events_) {
        if (event.value("status", "confirmed") != "cancelled") {
            events.push_back(event);
        }
    }
    return events;
}

std::size_t GoogleCalendarMockService::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

int GoogleCalendarMockService::inserts() const {
    std::lock_guard lock(mutex_);
    return inserts_;
}

void GoogleCalendarMockService::store(Json event) {
    ++version_;
    const std::string id = event.at("id");
    event["updated"] = GoogleConnector::dateTimeText(options_.stampsFrom + std::chrono::minutes{version_});
    event["etag"] = "\"" + std::to_string(version_) + "\"";
    versions_[id] = version_;
    events_[id] = std::move(event);
}

} // namespace harbinet::test

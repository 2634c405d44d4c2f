// The stateful stand-in for one Graph calendar: its events and versions, the delta query and
// the event writes.
#include "GraphWriteMockService.h"

#include "Util/Calendar.h"
#include "Util/InternetDateTime.h"

#include <cstdio>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

constexpr const char* graphEventPattern = "/v1.0/me/events/([^/]+)";

bool graphAuthorised(const RecordedRequest& r) {
    return r.header("Authorization") == "Bearer test-token";
}

std::string graphIdIn(const RecordedRequest& r) {
    return r.path.substr(std::string("/v1.0/me/events/").size());
}

ScriptedReply graphNotFound() {
    return ScriptedReply::json(
        R"({"error": {"code": "ErrorItemNotFound", "message": "The specified object was not found in the store."}})",
        404);
}

// A start or end sent in a named zone, as the connector sends it, in UTC as the answers carry it
// under "Prefer: outlook.timezone=\"UTC\"". The zone stays the event's original one.
Json graphInUtc(const Json& time) {
    const auto zone = Calendar::named(time.value("timeZone", "UTC"));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const std::string text = time.value("dateTime", "");
    if (!zone || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return time;
    }
    return {{"dateTime",
             wallClockText(Calendar::utc().split(zone->compose({y, mo, d, h, mi, s, 0}))) + ".0000000"},
            {"timeZone", "UTC"}};
}

} // namespace

void GraphWriteMockService::serve(MockHttpServer& server) {
    base_ = server.baseUrl();
    server.onRequest("GET", "/v1.0/me/calendars", [](const RecordedRequest& r) {
        return graphAuthorised(r)
                   ? ScriptedReply::json(
                         R"({"value":[{"id":"A","name":"Calendar","isDefaultCalendar":true}]})")
                   : ScriptedReply::json("{}", 401);
    });
    server.on("GET", "/v1.0/me/outlook/masterCategories", ScriptedReply::json(R"({"value":[]})"));
    server.onRequest("GET", "/v1.0/me/calendars/A/calendarView/delta",
                     [this](const RecordedRequest& r) { return delta(r); });
    server.onRequest("POST", "/v1.0/me/calendars/A/events",
                     [this](const RecordedRequest& r) { return create(r); });
    server.onRequest("PATCH", graphEventPattern, [this](const RecordedRequest& r) { return update(r); });
    server.onRequest("DELETE", graphEventPattern, [this](const RecordedRequest& r) { return erase(r); });
}

ScriptedReply GraphWriteMockService::delta(const RecordedRequest& r) {
    if (!graphAuthorised(r)) {
        return ScriptedReply::json("{}", 401);
    }
    std::lock_guard lock(mutex_);
    int since = -1; // a full read: every live event, no removals
    if (const auto at = r.query.find("$deltatoken=v"); at != std::string::npos) {
        since = std::stoi(r.query.substr(at + 13));
    }
    Json page = {{"value", Json::array()}};
    for (const auto& [id, stored] : events_) {
        if (since < 0 && !stored.deleted) {
            page["value"].push_back(stored.event);
        } else if (since >= 0 && stored.version > since) {
            page["value"].push_back(stored.deleted ? Json{{"id", id}, {"@removed", {{"reason", "deleted"}}}}
                                                   : stored.event);
        }
    }
    page["@odata.deltaLink"] =
        base_ + "/v1.0/me/calendars/A/calendarView/delta?$deltatoken=v" + std::to_string(version_);
    return ScriptedReply::json(page.dump());
}

ScriptedReply GraphWriteMockService::create(const RecordedRequest& r) {
    if (!graphAuthorised(r)) {
        return ScriptedReply::json("{}", 401);
    }
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    Json event = Json::parse(r.body);
    const std::string transaction = event.value("transactionId", "");
    if (const auto seen = transactions_.find(transaction);
        !transaction.empty() && seen != transactions_.end() && !events_.at(seen->second).deleted) {
        // "transactionId: ... for the server to avoid redundant POST operations in case of
        // client retries to create the same event": the event made then is the answer.
        return ScriptedReply::json(events_.at(seen->second).event.dump(), 201);
    }
    const std::string id = "n" + std::to_string(++creates_);
    event["id"] = id;
    event["type"] = "singleInstance";
    for (const char* key : {"start", "end"}) {
        if (event.contains(key)) {
            event["originalStartTimeZone"] = event[key].value("timeZone", "UTC");
            event[key] = graphInUtc(event[key]);
        }
    }
    if (!transaction.empty()) {
        transactions_[transaction] = id;
    }
    store(std::move(event));
    if (loseCreateAnswers_ > 0) {
        --loseCreateAnswers_;
        return ScriptedReply::cutOff(events_.at(id).event.dump(), 0);
    }
    return ScriptedReply::json(events_.at(id).event.dump(), 201);
}

ScriptedReply GraphWriteMockService::update(const RecordedRequest& r) {
    if (!graphAuthorised(r)) {
        return ScriptedReply::json("{}", 401);
    }
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    const auto it = events_.find(graphIdIn(r));
    if (it == events_.end() || it->second.deleted) {
        return graphNotFound();
    }
    Json event = it->second.event;
    Json patch = Json::parse(r.body);
    if (patch.contains("transactionId")) {
        // "After you set transactionId when creating an event, you cannot change it."
        return ScriptedReply::json(R"({"error": {"code": "ErrorInvalidRequest"}})", 400);
    }
    for (auto& [property, value] : patch.items()) {
        if (property == "start" || property == "end") {
            event["originalStartTimeZone"] = value.value("timeZone", "UTC");
            event[property] = graphInUtc(value);
        } else {
            event[property] = value; // a property supplied replaces the stored one whole
        }
    }
    store(std::move(event));
    return ScriptedReply::json(it->second.event.dump());
}

ScriptedReply GraphWriteMockService::erase(const RecordedRequest& r) {
    if (!graphAuthorised(r)) {
        return ScriptedReply::json("{}", 401);
    }
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    const auto it = events_.find(graphIdIn(r));
    if (it == events_.end() || it->second.deleted) {
        return graphNotFound();
    }
    it->second.deleted = true;
    it->second.version = ++version_;
    return ScriptedReply::text("", 204);
}

void GraphWriteMockService::store(Json event) {
    ++version_;
    const std::string id = event.at("id");
    event["lastModifiedDateTime"] =
        wallClockText(Calendar::utc().split(stampsFrom_ + std::chrono::minutes{version_})) + "Z";
    event["@odata.etag"] = "W/\"" + std::to_string(version_) + "\"";
    auto& stored = events_[id];
    stored.event = std::move(event);
    stored.version = version_;
    stored.deleted = false;
}

void GraphWriteMockService::put(Json event) {
    std::lock_guard lock(mutex_);
    store(std::move(event));
}

void GraphWriteMockService::change(const std::string& id, const std::string& property, Json value) {
    std::lock_guard lock(mutex_);
    Json event = events_.at(id).event;
    event[property] = std::move(value);
    store(std::move(event));
}

void GraphWriteMockService::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto& stored = events_.at(id);
    stored.deleted = true;
    stored.version = ++version_;
}

std::optional<Json> GraphWriteMockService::event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = events_.find(id);
    return it == events_.end() || it->second.deleted ? std::nullopt : std::optional<Json>(it->second.event);
}

std::vector<Json> GraphWriteMockService::live() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> events;
    for (const auto& [id, stored] : events_) {
        if (!stored.deleted) {
            events.push_back(stored.event);
        }
    }
    return events;
}

int GraphWriteMockService::creates() const {
    std::lock_guard lock(mutex_);
    return creates_;
}

void GraphWriteMockService::beforeNextWrite(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    beforeNextWrite_ = std::move(step);
}

void GraphWriteMockService::loseCreateAnswers(int count) {
    std::lock_guard lock(mutex_);
    loseCreateAnswers_ = count;
}

void GraphWriteMockService::runBeforeWrite() {
    std::function<void()> step;
    {
        std::lock_guard lock(mutex_);
        step = std::exchange(beforeNextWrite_, nullptr);
    }
    if (step) {
        step();
    }
}

} // namespace harbinet::test

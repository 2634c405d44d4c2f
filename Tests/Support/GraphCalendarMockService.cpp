// The stateful stand-in for a Graph mailbox: its calendars, its events with their log of
// changes, and the answers of the calendar list, the delta query and the event writes.
#include "GraphCalendarMockService.h"

#include "Util/Calendar.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <cstdio>
#include <date/date.h>
#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

const std::string graphMe = "/v1.0/me/";

// Graph's dateTimeTimeZone text: seven fractional digits, no designator.
std::string graphTime(Instant t) {
    return date::format("%FT%T", std::chrono::floor<std::chrono::seconds>(t)) + ".0000000";
}

// A start or end sent in a named zone, as the connector sends it, in UTC as the answers carry it
// under "Prefer: outlook.timezone=\"UTC\""; the value as it came when it does not read.
Json inUtc(const Json& time) {
    const std::string text = time.value("dateTime", "");
    const auto zone = Calendar::named(time.value("timeZone", "UTC"));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!zone || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return time;
    }
    return {{"dateTime", graphTime(zone->compose({y, mo, d, h, mi, s, 0}))}, {"timeZone", "UTC"}};
}

// Sets the event's start or end from a write, in UTC; a time given in a named zone makes that
// zone the event's original one for that end, as the event resource documents.
void graphSetTime(Json& event, const std::string& property, const Json& value) {
    if (!value.is_object()) {
        event[property] = value;
        return;
    }
    if (value.contains("timeZone")) {
        event[property == "start" ? "originalStartTimeZone" : "originalEndTimeZone"] = value.at("timeZone");
    }
    event[property] = inUtc(value);
}

bool graphAuthorised(const RecordedRequest& r) {
    const auto authorization = r.header("Authorization");
    return authorization && authorization->starts_with("Bearer ") && authorization->size() > 7;
}

ScriptedReply graphUnauthorised() {
    return ScriptedReply::json(R"({"error": {"code": "InvalidAuthenticationToken"}})", 401);
}

ScriptedReply graphNotFound() {
    return ScriptedReply::json(
        R"({"error": {"code": "ErrorItemNotFound", "message": "The specified object was not found in the store."}})",
        404);
}

// The decoded path segment after `prefix`.
std::string graphSegmentAfter(const RecordedRequest& r, const std::string& prefix) {
    return urlEncoding::percentDecode(
        r.path.substr(prefix.size(), r.path.find('/', prefix.size()) - prefix.size()));
}

} // namespace

void GraphCalendarMockService::serve(MockHttpServer& server) {
    {
        std::lock_guard lock(mutex_);
        base_ = server.baseUrl();
    }
    const auto signedIn = [](auto handler) {
        return [handler](const RecordedRequest& r) {
            return graphAuthorised(r) ? handler(r) : graphUnauthorised();
        };
    };
    server.onRequest("GET", "/v1.0/me/calendars",
                     signedIn([this](const RecordedRequest&) { return calendars(); }));
    server.onRequest("GET", "/v1.0/me/outlook/masterCategories", signedIn([](const RecordedRequest&) {
                         return ScriptedReply::json(R"({"value": []})");
                     }));
    server.onRequest("GET", "/v1.0/me/calendars/([^/]+)/calendarView/delta",
                     signedIn([this](const RecordedRequest& r) {
                         return delta(graphSegmentAfter(r, graphMe + "calendars/"), r);
                     }));
    server.onRequest("POST", "/v1.0/me/calendars/([^/]+)/events", signedIn([this](const RecordedRequest& r) {
                         return create(graphSegmentAfter(r, graphMe + "calendars/"), r);
                     }));
    server.onRequest("PATCH", "/v1.0/me/events/([^/]+)", signedIn([this](const RecordedRequest& r) {
                         return update(graphSegmentAfter(r, graphMe + "events/"), r);
                     }));
    server.onRequest("DELETE", "/v1.0/me/events/([^/]+)", signedIn([this](const RecordedRequest& r) {
                         return erase(graphSegmentAfter(r, graphMe + "events/"));
                     }));
}

void GraphCalendarMockService::addCalendar(const std::string& id, const std::string& name) {
    std::lock_guard lock(mutex_);
    calendars_.emplace_back(id, name);
}

void GraphCalendarMockService::removeCalendar(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(calendars_, [&](const auto& calendar) { return calendar.first == id; });
    std::erase_if(events_, [&](const auto& entry) { return entry.second.calendarId == id; });
}

void GraphCalendarMockService::put(const std::string& calendarId, Json event) {
    std::lock_guard lock(mutex_);
    store(calendarId, std::move(event));
}

void GraphCalendarMockService::change(const std::string& id, const std::string& member, Json value) {
    std::lock_guard lock(mutex_);
    const Stored& stored = events_.at(id);
    Json event = stored.event;
    event[member] = std::move(value);
    store(stored.calendarId, std::move(event));
}

void GraphCalendarMockService::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    markDeleted(events_.at(id));
}

void GraphCalendarMockService::listNewestFirst(bool newestFirst) {
    std::lock_guard lock(mutex_);
    newestFirst_ = newestFirst;
}

std::optional<Json> GraphCalendarMockService::event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = events_.find(id);
    return it == events_.end() || it->second.deleted ? std::nullopt : std::optional<Json>(it->second.event);
}

std::vector<Json> GraphCalendarMockService::live() const {
    std::lock_guard lock(mutex_);
    std::vector<Json> events;
    for (const auto& [id, stored] : events_) {
        if (!stored.deleted) {
            events.push_back(stored.event);
        }
    }
    return events;
}

int GraphCalendarMockService::creates() const {
    std::lock_guard lock(mutex_);
    return creates_;
}

void GraphCalendarMockService::beforeNextWrite(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    beforeNextWrite_ = std::move(step);
}

void GraphCalendarMockService::loseCreateAnswers(int count) {
    std::lock_guard lock(mutex_);
    loseCreateAnswers_ = count;
}

ScriptedReply GraphCalendarMockService::calendars() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [id, name] : calendars_) {
        list.push_back({{"id", id}, {"name", name}, {"canEdit", true}, {"isDefaultCalendar", list.empty()}});
    }
    return ScriptedReply::json(Json{{"value", list}}.dump());
}

ScriptedReply GraphCalendarMockService::delta(const std::string& calendarId, const RecordedRequest& r) const {
    std::lock_guard lock(mutex_);
    if (std::ranges::none_of(calendars_,
                             [&](const auto& calendar) { return calendar.first == calendarId; })) {
        return graphNotFound();
    }
    Json items = Json::array();
    const auto token = urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "$deltatoken");
    if (!token) {
        // A first round: the calendar's events as they are now, no removals.
        for (const auto& [id, stored] : events_) {
            if (stored.calendarId == calendarId && !stored.deleted) {
                items.push_back(stored.event);
            }
        }
    } else {
        // A later round: one entry per change since the token, an item changed twice twice.
        const int since = std::stoi(token->substr(1));
        for (const auto& change : changes_) {
            if (change.version > since && change.calendarId == calendarId) {
                items.push_back(change.item);
            }
        }
        if (newestFirst_) {
            std::reverse(items.begin(), items.end());
        }
    }
    const std::string link = base_ + graphMe + "calendars/" + calendarId +
                             "/calendarView/delta?$deltatoken=v" + std::to_string(version_);
    return ScriptedReply::json(Json{{"value", items}, {"@odata.deltaLink", link}}.dump());
}

ScriptedReply GraphCalendarMockService::create(const std::string& calendarId, const RecordedRequest& r) {
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    if (std::ranges::none_of(calendars_,
                             [&](const auto& calendar) { return calendar.first == calendarId; })) {
        return graphNotFound();
    }
    const Json body = Json::parse(r.body);
    const std::string transaction = body.value("transactionId", "");
    if (const auto seen = transactions_.find(transaction);
        !transaction.empty() && seen != transactions_.end()) {
        if (const auto made = events_.find(seen->second); made != events_.end() && !made->second.deleted) {
            // "transactionId: ... for the server to avoid redundant POST operations in case of
            // client retries to create the same event": the event made then is the answer.
            return ScriptedReply::json(made->second.event.dump(), 201);
        }
    }
    const std::string id = "n" + std::to_string(++creates_);
    Json event = body;
    event["id"] = id;
    event["type"] = "singleInstance";
    for (const char* property : {"start", "end"}) {
        if (body.contains(property)) {
            graphSetTime(event, property, body.at(property));
        }
    }
    if (!transaction.empty()) {
        transactions_[transaction] = id;
    }
    store(calendarId, std::move(event));
    if (loseCreateAnswers_ > 0) {
        --loseCreateAnswers_;
        return ScriptedReply::cutOff(events_.at(id).event.dump(), 0);
    }
    return ScriptedReply::json(events_.at(id).event.dump(), 201);
}

ScriptedReply GraphCalendarMockService::update(const std::string& id, const RecordedRequest& r) {
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    const auto it = events_.find(id);
    if (it == events_.end() || it->second.deleted) {
        return graphNotFound();
    }
    const Json patch = Json::parse(r.body);
    if (patch.contains("transactionId")) {
        // "After you set transactionId when creating an event, you cannot change it."
        return ScriptedReply::json(R"({"error": {"code": "ErrorInvalidRequest"}})", 400);
    }
    Json event = it->second.event;
    for (const auto& [property, value] : patch.items()) {
        if (property == "start" || property == "end") {
            graphSetTime(event, property, value);
        } else {
            event[property] = value; // a property supplied replaces the stored one whole
        }
    }
    store(it->second.calendarId, std::move(event));
    return ScriptedReply::json(it->second.event.dump());
}

ScriptedReply GraphCalendarMockService::erase(const std::string& id) {
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    const auto it = events_.find(id);
    if (it == events_.end() || it->second.deleted) {
        return graphNotFound();
    }
    markDeleted(it->second);
    return ScriptedReply::text("", 204);
}

void GraphCalendarMockService::store(const std::string& calendarId, Json event) {
    ++version_;
    const std::string id = event.at("id");
    event["lastModifiedDateTime"] = graphTime(stampsFrom_ + std::chrono::minutes{version_}) + "Z";
    event["@odata.etag"] = "W/\"" + std::to_string(version_) + "\"";
    events_[id] = {.calendarId = calendarId, .event = event, .deleted = false};
    changes_.push_back({.version = version_, .calendarId = calendarId, .item = std::move(event)});
}

void GraphCalendarMockService::markDeleted(Stored& stored) {
    ++version_;
    stored.deleted = true;
    changes_.push_back({.version = version_,
                        .calendarId = stored.calendarId,
                        .item = Json{{"id", stored.event.at("id")}, {"@removed", {{"reason", "deleted"}}}}});
}

void GraphCalendarMockService::runBeforeWrite() {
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

// The stateful stand-in for a Graph mailbox: its calendars, its events with their log of
// changes, and the answers of the calendar list, the delta query and an event's PATCH.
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

// Graph's dateTimeTimeZone text: seven fractional digits, no designator.
std::string graphTime(Instant t) {
    return date::format("%FT%T", std::chrono::floor<std::chrono::seconds>(t)) + ".0000000";
}

// A PATCH's {"dateTime", "timeZone"} as the UTC text the service answers with; the text as it
// came when it does not read.
Json inUtc(const Json& time) {
    const std::string text = time.value("dateTime", "");
    const auto zone = Calendar::named(time.value("timeZone", "UTC"));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!zone || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return {{"dateTime", text}, {"timeZone", "UTC"}};
    }
    return {{"dateTime", graphTime(zone->compose({y, mo, d, h, mi, s, 0}))}, {"timeZone", "UTC"}};
}

} // namespace

void GraphCalendarMockService::serve(MockHttpServer& server) {
    {
        std::lock_guard lock(mutex_);
        base_ = server.baseUrl();
    }
    server.onRequest("GET", "/v1.0/me/calendars", [this](const RecordedRequest&) { return calendars(); });
    server.onRequest("GET", "/v1.0/me/outlook/masterCategories",
                     [](const RecordedRequest&) { return ScriptedReply::json(R"({"value": []})"); });
    server.onRequest("GET", "/v1.0/me/calendars/([^/]+)/calendarView/delta",
                     [this](const RecordedRequest& r) {
                         const std::string prefix = "/v1.0/me/calendars/";
                         const std::string id =
                             r.path.substr(prefix.size(), r.path.find('/', prefix.size()) - prefix.size());
                         return delta(urlEncoding::percentDecode(id), r);
                     });
    server.onRequest("PATCH", "/v1.0/me/events/([^/]+)", [this](const RecordedRequest& r) {
        return patch(urlEncoding::percentDecode(r.path.substr(std::string("/v1.0/me/events/").size())), r);
    });
}

void GraphCalendarMockService::addCalendar(const std::string& id, const std::string& name) {
    std::lock_guard lock(mutex_);
    calendars_[id] = name;
}

void GraphCalendarMockService::removeCalendar(const std::string& id) {
    std::lock_guard lock(mutex_);
    calendars_.erase(id);
    std::erase_if(events_, [&](const auto& entry) { return entry.second.first == id; });
}

void GraphCalendarMockService::put(const std::string& calendarId, Json event) {
    std::lock_guard lock(mutex_);
    store(calendarId, std::move(event));
}

void GraphCalendarMockService::change(const std::string& id, const std::string& member, Json value) {
    std::lock_guard lock(mutex_);
    auto [calendarId, event] = events_.at(id);
    event[member] = std::move(value);
    store(calendarId, std::move(event));
}

void GraphCalendarMockService::listNewestFirst(bool newestFirst) {
    std::lock_guard lock(mutex_);
    newestFirst_ = newestFirst;
}

Json GraphCalendarMockService::event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return events_.at(id).second;
}

ScriptedReply GraphCalendarMockService::calendars() const {
    std::lock_guard lock(mutex_);
    Json list = Json::array();
    for (const auto& [id, name] : calendars_) {
        list.push_back({{"id", id}, {"name", name}, {"canEdit", true}});
    }
    return ScriptedReply::json(Json{{"value", list}}.dump());
}

ScriptedReply GraphCalendarMockService::delta(const std::string& calendarId, const RecordedRequest& r) const {
    std::lock_guard lock(mutex_);
    if (!calendars_.contains(calendarId)) {
        return ScriptedReply::json(R"({"error": {"code": "ErrorItemNotFound"}})", 404);
    }
    Json items = Json::array();
    const auto token = urlEncoding::firstValue(urlEncoding::parseQuery(r.query), "$deltatoken");
    if (!token) {
        // A first round: the calendar's events as they are now.
        for (const auto& [id, entry] : events_) {
            if (entry.first == calendarId) {
                items.push_back(entry.second);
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
    const std::string link = base_ + "/v1.0/me/calendars/" + calendarId +
                             "/calendarView/delta?$deltatoken=v" + std::to_string(version_);
    return ScriptedReply::json(Json{{"value", items}, {"@odata.deltaLink", link}}.dump());
}

ScriptedReply GraphCalendarMockService::patch(const std::string& id, const RecordedRequest& r) {
    std::lock_guard lock(mutex_);
    const auto found = events_.find(id);
    if (found == events_.end()) {
        return ScriptedReply::json(R"({"error": {"code": "ErrorItemNotFound"}})", 404);
    }
    auto [calendarId, event] = found->second;
    const Json body = Json::parse(r.body);
    for (const auto& [member, value] : body.items()) {
        if ((member == "start" || member == "end") && value.is_object()) {
            if (member == "start" && value.contains("timeZone")) {
                event["originalStartTimeZone"] = value.at("timeZone");
            }
            event[member] = inUtc(value);
        } else {
            event[member] = value;
        }
    }
    store(calendarId, event);
    return ScriptedReply::json(events_.at(id).second.dump());
}

void GraphCalendarMockService::store(const std::string& calendarId, Json event) {
    ++version_;
    const std::string id = event.at("id");
    event["lastModifiedDateTime"] = graphTime(stampsFrom_ + std::chrono::minutes{version_}) + "Z";
    event["@odata.etag"] = "W/\"" + std::to_string(version_) + "\"";
    events_[id] = {calendarId, event};
    changes_.push_back({version_, calendarId, std::move(event)});
}

} // namespace harbinet::test

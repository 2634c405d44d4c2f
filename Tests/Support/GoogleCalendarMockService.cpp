// The stateful stand-in for the calendar service of Google sources: its stored events and
// versions, and the answers of the calendar list, the paged event list and the event writes.
#include "GoogleCalendarMockService.h"

#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Util/Calendar.h"
#include "Util/UrlEncoding.h"

#include <algorithm>
#include <cstdio>
#include <optional>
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

// The service takes a start and an end with either a date (all-day) or a date-time, never both:
// a PATCH merges "start" into the stored object, so a switch between the two must clear the
// other member with null.
bool validTimes(const Json& event) {
    for (const char* key : {"start", "end"}) {
        const auto time = event.find(key);
        if (time == event.end()) {
            continue;
        }
        if (!time->is_object() || time->contains("date") == time->contains("dateTime")) {
            return false;
        }
    }
    return true;
}

ScriptedReply invalidTime() {
    return ScriptedReply::json(R"({"error": {"code": 400, "message": "Invalid start time."}})", 400);
}

// An EXDATE value as the start it names: "date:20260310" for a DATE, "time:" and the UTC
// instant for a DATE-TIME (local with TZID, or UTC with "Z"); empty when it reads as neither.
std::vector<std::string> exceptedStarts(const std::string& line) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
        return {};
    }
    const std::string params = line.substr(0, colon);
    std::optional<Calendar> zone;
    if (const auto tzid = params.find(";TZID="); tzid != std::string::npos) {
        const auto end = params.find(';', tzid + 1);
        zone = Calendar::named(params.substr(tzid + 6, end == std::string::npos ? end : end - tzid - 6));
    }
    std::vector<std::string> starts;
    std::size_t from = colon + 1;
    while (from <= line.size()) {
        const auto comma = std::min(line.find(',', from), line.size());
        const std::string value = line.substr(from, comma - from);
        from = comma + 1;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
        if (value.size() == 8 && params.find("VALUE=DATE") != std::string::npos &&
            std::sscanf(value.c_str(), "%4d%2d%2d", &y, &mo, &d) == 3) {
            starts.push_back("date:" + value);
        } else if (std::sscanf(value.c_str(), "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &sec) == 6) {
            const bool utc = value.ends_with("Z");
            const Calendar& calendar = utc || !zone ? Calendar::utc() : *zone;
            if (utc || zone) {
                starts.push_back("time:" +
                                 GoogleConnector::dateTimeText(calendar.compose({y, mo, d, h, mi, sec, 0})));
            }
        }
    }
    return starts;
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
    if (limitedAnswers_ > 0) {
        --limitedAnswers_;
        // "Handle API errors": a usage limit answers 403 with the reason in "errors".
        const Json error = {
            {"error",
             {{"errors",
               {{{"domain", "usageLimits"}, {"reason", limitReason_}, {"message", "Rate Limit Exceeded"}}}},
              {"code", 403},
              {"message", "Rate Limit Exceeded"}}}};
        return ScriptedReply::json(error.dump(), 403);
    }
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
    // A page token is bound to the query it was issued for: as the service's API design rules
    // require, every other field of a page request must match the first request's.
    auto asked = query;
    asked.erase("pageToken");
    std::size_t offset = 0;
    if (const auto token = query.find("pageToken"); token != query.end()) {
        const auto issued = pages_.find(token->second);
        if (issued == pages_.end() || issued->second.query != asked) {
            return ScriptedReply::json(
                R"({"error": {"code": 400, "message": "Invalid pageToken or its parameters changed."}})",
                400);
        }
        offset = issued->second.offset;
    }
    // Every list answer names the calendar's zone, which a timed event without its own is in.
    Json page = {{"items", Json::array()}, {"timeZone", calendarZone_}};
    for (std::size_t i = offset; i < items.size() && i < offset + 2; ++i) {
        page["items"].push_back(items[i]);
    }
    if (offset + 2 < items.size()) {
        const std::string token = "p" + std::to_string(pages_.size() + 1);
        pages_[token] = {asked, offset + 2};
        page["nextPageToken"] = token;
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
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    const std::string id = idIn(r);
    const auto it = events_.find(id);
    if (it == events_.end()) {
        return ScriptedReply::json("{}", 404);
    }
    if (const auto ifMatch = r.header("If-Match"); ifMatch && *ifMatch != it->second.at("etag")) {
        return ScriptedReply::json(R"({"error": {"code": 412}})", 412);
    }
    if (it->second.value("status", "") == "cancelled") {
        // Deleted: with a current etag (the deletion gave it a new one) or none, the event is gone.
        return ScriptedReply::json(R"({"error": {"code": 410, "message": "Resource has been deleted"}})",
                                   410);
    }
    Json event = it->second;
    event.merge_patch(Json::parse(r.body));
    if (!validTimes(event)) {
        return invalidTime();
    }
    store(std::move(event));
    return ScriptedReply::json(events_.at(id).dump());
}

ScriptedReply GoogleCalendarMockService::insert(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    runBeforeWrite();
    std::lock_guard lock(mutex_);
    Json event = Json::parse(r.body);
    if (!validTimes(event)) {
        return invalidTime();
    }
    if (event.contains("id")) {
        // A client-chosen id: base32hex digits (0-9, a-v), 5 to 1024 of them, unique in the
        // calendar for ever: the id of a deleted event stays taken.
        const std::string chosen = event.value("id", "");
        const bool valid = chosen.size() >= 5 && chosen.size() <= 1024 &&
                           std::all_of(chosen.begin(), chosen.end(), [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'v');
                           });
        if (!valid) {
            return ScriptedReply::json(R"({"error": {"code": 400, "message": "Invalid resource id value."}})",
                                       400);
        }
        if (events_.contains(chosen)) {
            return ScriptedReply::json(
                R"({"error": {"code": 409, "message": "The requested identifier already exists."}})", 409);
        }
        ++inserts_;
    } else {
        event["id"] = options_.insertedId(++inserts_);
    }
    const std::string id = event["id"];
    store(std::move(event));
    if (loseInsertAnswers_ > 0) {
        --loseInsertAnswers_;
        return ScriptedReply::cutOff(events_.at(id).dump(), 0); // stored, but the answer never arrives
    }
    return ScriptedReply::json(events_.at(id).dump());
}

ScriptedReply GoogleCalendarMockService::remove(const RecordedRequest& r) {
    if (!options_.authorised(r)) {
        return unauthorised();
    }
    runBeforeWrite();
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

void GoogleCalendarMockService::limitRate(int answers, const std::string& reason) {
    std::lock_guard lock(mutex_);
    limitedAnswers_ = answers;
    limitReason_ = reason;
}

void GoogleCalendarMockService::setCalendarZone(const std::string& zone) {
    std::lock_guard lock(mutex_);
    calendarZone_ = zone;
}

Json GoogleCalendarMockService::event(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return events_.at(id);
}

bool GoogleCalendarMockService::excepts(const std::string& id, const Json& originalStart) const {
    std::lock_guard lock(mutex_);
    std::string wanted;
    if (originalStart.contains("date")) {
        wanted = "date:" + originalStart.at("date").get<std::string>();
        std::erase(wanted, '-');
    } else if (const auto instant =
                   GoogleConnector::parseDateTime(originalStart.at("dateTime").get<std::string>())) {
        wanted = "time:" + GoogleConnector::dateTimeText(*instant);
    }
    for (const auto& line : events_.at(id).value("recurrence", Json::array())) {
        if (line.is_string() && line.get<std::string>().starts_with("EXDATE")) {
            const auto starts = exceptedStarts(line.get<std::string>());
            if (std::find(starts.begin(), starts.end(), wanted) != starts.end()) {
                return true;
            }
        }
    }
    return false;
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

void GoogleCalendarMockService::beforeNextWrite(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    beforeNextWrite_ = std::move(step);
}

void GoogleCalendarMockService::runBeforeWrite() {
    std::function<void()> step;
    {
        std::lock_guard lock(mutex_);
        step = std::exchange(beforeNextWrite_, nullptr);
    }
    if (step) {
        step();
    }
}

void GoogleCalendarMockService::loseInsertAnswers(int count) {
    std::lock_guard lock(mutex_);
    loseInsertAnswers_ = count;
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

// The calendar service of Google sources as the fault table needs it: one calendar whose
// event list pages two at a time and hands out a sync token on its last page, and the insert,
// patch and delete of events.
#include "ServiceDoubles.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/OAuth/UrlEncoding.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

const std::string calendarId = "me@example.org";
const std::string eventsPath = "/calendar/v3/calendars/me%40example.org/events";

std::map<std::string, std::string> queryItems(const std::string& query) {
    std::map<std::string, std::string> items;
    for (const auto& item : urlEncoding::parseQuery(query)) {
        items[item.name] = item.value.value_or("");
    }
    return items;
}

bool hasPageToken(const RecordedRequest& r) {
    return queryItems(r.query).contains("pageToken");
}

class GoogleDouble final : public ServiceDouble {
public:
    explicit GoogleDouble(const DoubleSetup& setup) : setup_(setup) {
        auto& gate = setup.gate;
        serveTokens(gate);
        gate.route("GET", "/calendar/v3/users/me/calendarList", Role::calendars,
                   [](const RecordedRequest& r) {
                       if (!bearerAccepted(r)) {
                           return ScriptedReply::json("{}", 401);
                       }
                       return ScriptedReply::json(
                           R"({"items": [{"id": "me@example.org", "summary": "Me", "accessRole": "owner",
                                                     "primary": true}]})");
                   });
        gate.route(
            "GET", eventsPath,
            [](const RecordedRequest& r) { return hasPageToken(r) ? Role::nextPage : Role::firstPage; },
            [this](const RecordedRequest& r) { return list(r); });
        gate.route("GET", eventsPath + "/([^/]+)", Role::other,
                   [this](const RecordedRequest& r) { return read(r); });
        gate.route("PATCH", eventsPath + "/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return patch(r); });
        gate.route("POST", eventsPath, Role::push, [this](const RecordedRequest& r) { return insert(r); });
        gate.route("DELETE", eventsPath + "/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return remove(r); });
    }

    std::string service() const override { return "Google"; }
    SourceKind kind() const override { return SourceKind::google; }
    bool retriesWithWaits() const override { return true; }
    bool usesGone() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        OAuthEndpoints endpoints;
        endpoints.googleAuthorization = setup_.server.baseUrl();
        endpoints.googleToken = setup_.server.baseUrl();
        GoogleConnector::Options options;
        options.api = setup_.server.url("/calendar/v3/");
        options.clock = [] { return baseTime(); };
        options.calendar = Calendar::utc();
        return std::make_shared<GoogleConnector>(
            signedInSession(OAuthConfig::google("client", "secret", endpoints), setup_), true, options);
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        store({{"id", "e" + std::to_string(events_.size() + 1)},
               {"summary", subject},
               {"start", time(eventStart(day))},
               {"end", time(eventStart(day) + std::chrono::hours{1})}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto [id, event] : events_) {
            if (event.value("summary", "") == subject) {
                event["summary"] = newSubject;
                store(std::move(event));
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [id, event] : events_) {
            if (event.value("status", "confirmed") != "cancelled") {
                live.push_back(event.value("summary", ""));
            }
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = calendarId;
        return event;
    }

private:
    static Json time(Instant t) {
        return {{"dateTime", GoogleConnector::dateTimeText(t)}, {"timeZone", "UTC"}};
    }

    void store(Json event) {
        ++version_;
        const std::string id = event.at("id");
        event["updated"] = GoogleConnector::dateTimeText(baseTime() - std::chrono::hours{24} +
                                                         std::chrono::minutes{version_});
        event["etag"] = "\"" + std::to_string(version_) + "\"";
        versions_[id] = version_;
        events_[id] = std::move(event);
    }

    static std::string idIn(const RecordedRequest& r) {
        return urlEncoding::percentDecode(r.path.substr(eventsPath.size() + 1));
    }

    ScriptedReply list(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        const auto query = queryItems(r.query);
        std::lock_guard lock(mutex_);
        const bool incremental = query.contains("syncToken");
        const int since = incremental ? std::stoi(query.at("syncToken").substr(1)) : 0;
        std::vector<Json> items;
        for (const auto& [id, event] : events_) {
            if (versions_.at(id) > since && (incremental || event.value("status", "") != "cancelled")) {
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

    ScriptedReply read(const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        const auto it = events_.find(idIn(r));
        return it == events_.end() ? ScriptedReply::json("{}", 404) : ScriptedReply::json(it->second.dump());
    }

    ScriptedReply patch(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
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

    ScriptedReply insert(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        Json event = Json::parse(r.body);
        event["id"] = createdId(++created_);
        const std::string id = event["id"];
        store(std::move(event));
        return ScriptedReply::json(events_.at(id).dump());
    }

    ScriptedReply remove(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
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

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::map<std::string, Json> events_;
    std::map<std::string, int> versions_;
    int version_ = 0;
    int created_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> googleDouble(const DoubleSetup& setup) {
    return std::make_unique<GoogleDouble>(setup);
}

} // namespace harbinet::test

// Microsoft Graph as the fault table needs it: one calendar whose calendar-view delta query
// pages two events at a time and ends with a delta link naming the service's version, and
// the create, change and delete of events.
#include "ServiceDoubles.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"

#include <algorithm>
#include <date/date.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

const std::string deltaPath = "/v1.0/me/calendars/A/calendarView/delta";

std::string graphTime(Instant t) {
    return date::format("%FT%T", date::floor<std::chrono::seconds>(t)) + ".0000000";
}

class GraphDouble final : public ServiceDouble {
public:
    explicit GraphDouble(const DoubleSetup& setup) : setup_(setup) {
        auto& gate = setup.gate;
        serveTokens(gate);
        gate.route("GET", "/v1.0/me", Role::other, [](const RecordedRequest&) {
            return ScriptedReply::json(R"({"userPrincipalName": "me@example.org"})");
        });
        gate.route("GET", "/v1.0/me/calendars", Role::calendars, [](const RecordedRequest& r) {
            return bearerAccepted(r) ? ScriptedReply::json(R"({"value": [{"id": "A", "name": "Calendar",
                                                                   "isDefaultCalendar": true, "canEdit": true}]})")
                                     : ScriptedReply::json("{}", 401);
        });
        gate.route("GET", "/v1.0/me/outlook/masterCategories", Role::other,
                   [](const RecordedRequest&) { return ScriptedReply::json(R"({"value": []})"); });
        gate.route(
            "GET", deltaPath,
            [](const RecordedRequest& r) {
                return r.query.find("skiptoken") != std::string::npos ? Role::nextPage : Role::firstPage;
            },
            [this](const RecordedRequest& r) { return delta(r); });
        gate.route("POST", "/v1.0/me/calendars/A/events", Role::push,
                   [this](const RecordedRequest& r) { return create(r); });
        gate.route("PATCH", "/v1.0/me/events/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return change(r); });
        gate.route("DELETE", "/v1.0/me/events/([^/]+)", Role::push,
                   [this](const RecordedRequest& r) { return remove(r); });
    }

    std::string service() const override { return "Microsoft"; }
    // Graph's error resource: {"error": {"code", "message", "innerError"}}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(
            nlohmann::json{{"error", {{"code", "BadRequest"}, {"message", message}}}}.dump(), status);
    }
    bool showsServiceMessage() const override { return false; }
    std::vector<std::string> secrets() const override { return sessionSecrets(""); }
    SourceKind kind() const override { return SourceKind::microsoft; }
    bool retriesWithWaits() const override { return true; }
    bool usesGone() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        OAuthEndpoints endpoints;
        endpoints.microsoftLogin = setup_.server.baseUrl();
        setup_.secrets->set("me@example.org", setup_.sourceId + ".account");
        return std::make_shared<GraphConnector>(
            signedInSession(OAuthConfig::microsoft("client", endpoints), setup_), true,
            ConnectorEnvironment{.clock = [] { return baseTime(); }, .zone = Calendar::utc()},
            GraphConnectorOptions{.graphRoot = setup_.server.url("/v1.0")});
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        store({{"id", "e" + std::to_string(events_.size() + 1)},
               {"subject", subject},
               {"type", "singleInstance"},
               {"start", {{"dateTime", graphTime(eventStart(day))}, {"timeZone", "UTC"}}},
               {"end",
                {{"dateTime", graphTime(eventStart(day) + std::chrono::hours{1})}, {"timeZone", "UTC"}}}});
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto [id, event] : events_) {
            if (event.value("subject", "") == subject && !event.contains("@removed")) {
                event["subject"] = newSubject;
                store(std::move(event));
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [id, event] : events_) {
            if (!event.contains("@removed")) {
                live.push_back(event.value("subject", ""));
            }
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "A";
        return event;
    }

private:
    void store(Json event) {
        ++version_;
        const std::string id = event.at("id");
        event["@odata.etag"] = "W/\"" + std::to_string(version_) + "\"";
        versions_[id] = version_;
        events_[id] = std::move(event);
    }

    std::string link(const std::string& query) const { return setup_.server.url(deltaPath + "?" + query); }

    // "$deltatoken=v<version>" reads the changes after that version; "$skiptoken=<offset>.<version>"
    // a further page of the same read; anything else (the full query) everything there is.
    ScriptedReply delta(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        int since = 0;
        std::size_t offset = 0;
        if (const auto at = r.query.find("deltatoken=v"); at != std::string::npos) {
            since = std::stoi(r.query.substr(at + 12));
        } else if (const auto skip = r.query.find("skiptoken="); skip != std::string::npos) {
            const std::string token = r.query.substr(skip + 10);
            offset = std::stoul(token);
            since = std::stoi(token.substr(token.find('.') + 1));
        }
        std::vector<Json> items;
        for (const auto& [id, event] : events_) {
            if (versions_.at(id) > since && (since > 0 || !event.contains("@removed"))) {
                items.push_back(event.contains("@removed")
                                    ? Json{{"id", id}, {"@removed", {{"reason", "deleted"}}}}
                                    : event);
            }
        }
        Json page = {{"value", Json::array()}};
        for (std::size_t i = offset; i < items.size() && i < offset + 2; ++i) {
            page["value"].push_back(items[i]);
        }
        if (offset + 2 < items.size()) {
            page["@odata.nextLink"] =
                link("$skiptoken=" + std::to_string(offset + 2) + "." + std::to_string(since));
        } else {
            page["@odata.deltaLink"] = link("$deltatoken=v" + std::to_string(version_));
        }
        return ScriptedReply::json(page.dump());
    }

    ScriptedReply create(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        Json event = Json::parse(r.body);
        event["id"] = createdId(++created_);
        event["type"] = "singleInstance";
        const std::string id = event["id"];
        store(std::move(event));
        return ScriptedReply::json(events_.at(id).dump(), 201);
    }

    ScriptedReply change(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        const std::string id = r.path.substr(r.path.rfind('/') + 1);
        const auto it = events_.find(id);
        if (it == events_.end() || it->second.contains("@removed")) {
            return ScriptedReply::json("{}", 404);
        }
        Json event = it->second;
        event.merge_patch(Json::parse(r.body));
        store(std::move(event));
        return ScriptedReply::json(events_.at(id).dump());
    }

    ScriptedReply remove(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        const std::string id = r.path.substr(r.path.rfind('/') + 1);
        const auto it = events_.find(id);
        if (it == events_.end() || it->second.contains("@removed")) {
            return ScriptedReply::json("{}", 404);
        }
        Json event = it->second;
        event["@removed"] = {{"reason", "deleted"}};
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

std::unique_ptr<ServiceDouble> graphDouble(const DoubleSetup& setup) {
    return std::make_unique<GraphDouble>(setup);
}

} // namespace harbinet::test

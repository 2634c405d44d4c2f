// An Act! database as the fault table needs it: a sign-in that hands out a token, activities
// listed by $top and $skip, and their create, change and delete. Act! reads 500 activities a
// page and stops at a shorter one, so every page but the last carries two activities and
// enough rows without a start (which map to no event) to fill it.
#include "ServiceDoubles.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"

#include <algorithm>
#include <date/date.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

const std::string activitiesPath = "/act.web.api/api/Activities";
constexpr std::size_t actPage = 500;

std::string actTime(Instant t) {
    return date::format("%FT%T", date::floor<std::chrono::seconds>(t));
}

std::size_t numberIn(const std::string& query, const std::string& name) {
    const auto at = query.find(name + "=");
    return at == std::string::npos ? 0 : std::stoul(query.substr(at + name.size() + 1));
}

Role actRoleOf(const RecordedRequest& r) {
    // The push reads too: a create looks its marker up, a change reads the activity first.
    if (r.method != "GET" || r.path.size() > activitiesPath.size() ||
        r.query.find("ExternalID") != std::string::npos) {
        return Role::push;
    }
    return numberIn(r.query, "$skip") > 0 ? Role::nextPage : Role::firstPage;
}

class ActDouble final : public ServiceDouble {
public:
    explicit ActDouble(const DoubleSetup& setup) : setup_(setup) {
        setup.gate.route("GET", "/act.web.api/authorize", Role::token, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex_);
            token_ = "act-token-" + std::to_string(++signIns_);
            return ScriptedReply::json("\"" + token_ + "\"");
        });
        setup.gate.route("*", activitiesPath + "(/.*)?", actRoleOf,
                         [this](const RecordedRequest& r) { return answer(r); });
    }

    std::string service() const override { return "Act!"; }
    // The Act! web API (ASP.NET Web API) error answer: {"Message", "ExceptionMessage", ...}.
    ScriptedReply refusal(int status, const std::string& message) const override {
        return ScriptedReply::json(
            nlohmann::json{{"Message", message}, {"ExceptionMessage", "at Act.Web.Api.Controllers"}}.dump(),
            status);
    }
    std::vector<std::string> secrets() const override { return {"secret"}; }
    SourceKind kind() const override { return SourceKind::actCloud; }
    bool retriesWithWaits() const override { return false; }
    bool takesAnyObjectAsSaved() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        return std::make_shared<ActCloudConnector>(setup_.server.baseUrl() + "/", "Sales", "ann", "secret",
                                                   ConnectorEnvironment{.clock = [] { return baseTime(); },
                                                                        .zone = Calendar::utc(),
                                                                        .transport = setup_.transport});
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        const std::string id = "a" + std::to_string(100 + activities_.size());
        activities_[id] = {{"id", id},
                           {"subject", subject},
                           {"startTime", actTime(eventStart(day))},
                           {"endTime", actTime(eventStart(day) + std::chrono::hours{1})},
                           {"edited", "2026-03-14T08:00:00Z"}};
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto& [id, activity] : activities_) {
            if (activity.value("subject", "") == subject) {
                activity["subject"] = newSubject;
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [id, activity] : activities_) {
            live.push_back(activity.value("subject", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "activities";
        return event;
    }

private:
    ScriptedReply answer(const RecordedRequest& r) {
        std::lock_guard lock(mutex_);
        if (token_.empty() || r.header("Authorization") != "Bearer " + token_) {
            return ScriptedReply::text("", 401);
        }
        const std::string id =
            r.path.size() > activitiesPath.size() ? r.path.substr(activitiesPath.size() + 1) : "";
        if (r.method == "GET" && id.empty() && r.query.find("ExternalID") != std::string::npos) {
            Json found = Json::array();
            for (const auto& [key, activity] : activities_) {
                const std::string marker = activity.value("externalID", "");
                if (!marker.empty() && r.query.find(marker) != std::string::npos) {
                    found.push_back(activity);
                }
            }
            return ScriptedReply::json(found.dump());
        }
        if (r.method == "GET" && id.empty()) {
            return ScriptedReply::json(page(numberIn(r.query, "$skip") / actPage).dump());
        }
        if (r.method == "POST" && id.empty()) {
            Json activity = Json::parse(r.body);
            activity["id"] = createdId(++created_);
            activities_[activity["id"]] = activity;
            return ScriptedReply::json(activity.dump(), 201);
        }
        const auto it = activities_.find(id);
        if (it == activities_.end()) {
            return ScriptedReply::text("Activity not found", 404);
        }
        if (r.method == "GET") {
            return ScriptedReply::json(it->second.dump());
        }
        if (r.method == "PATCH") {
            it->second.update(Json::parse(r.body));
            return ScriptedReply::json(it->second.dump());
        }
        if (r.method == "DELETE") {
            activities_.erase(it);
            return ScriptedReply::text("", 204);
        }
        return ScriptedReply::text("", 405);
    }

    // Page `index`: two activities, filled up to a whole page unless it is the last.
    Json page(std::size_t index) const {
        Json rows = Json::array();
        std::size_t at = 0;
        for (const auto& [id, activity] : activities_) {
            if (at >= 2 * index && at < 2 * index + 2) {
                rows.push_back(activity);
            }
            ++at;
        }
        if (2 * index + 2 < activities_.size()) {
            for (std::size_t filler = rows.size(); filler < actPage; ++filler) {
                rows.push_back({{"id", "filler-" + std::to_string(filler)}});
            }
        }
        return rows;
    }

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::map<std::string, Json> activities_;
    std::string token_;
    int signIns_ = 0;
    int created_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> actDouble(const DoubleSetup& setup) {
    return std::make_unique<ActDouble>(setup);
}

} // namespace harbinet::test

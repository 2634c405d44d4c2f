// The stateful stand-in for one Act! database's activities.
#include "ActActivitiesMockService.h"

#include "Util/Calendar.h"
#include "Util/InternetDateTime.h"
#include "Util/UrlEncoding.h"

#include <utility>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;

constexpr const char* actToken = "act-token";

std::size_t actQueryNumber(const std::string& query, const std::string& name) {
    const auto at = query.find(name + "=");
    return at == std::string::npos ? 0 : std::stoul(query.substr(at + name.size() + 1));
}

// The value of an "ExternalID eq '...'" filter in the query, or empty.
std::string actExternalIdFilter(const std::string& query) {
    const std::string decoded = urlEncoding::percentDecode(query);
    const std::string prefix = "ExternalID eq '";
    const auto at = decoded.find(prefix);
    if (at == std::string::npos) {
        return {};
    }
    const auto end = decoded.find('\'', at + prefix.size());
    return decoded.substr(at + prefix.size(), end - at - prefix.size());
}

} // namespace

void ActActivitiesMockService::serve(MockHttpServer& server) {
    base_ = server.baseUrl();
    server.onRequest("GET", "/act.web.api/authorize", [](const RecordedRequest& r) {
        // "ann:secret" in Base64.
        if (r.header("Authorization") != "Basic YW5uOnNlY3JldA==" ||
            r.header("Act-Database-Name") != "Sales") {
            return ScriptedReply::text("", 401);
        }
        return ScriptedReply::json(std::string("\"") + actToken + "\"");
    });
    server.onRequest("*", "/act.web.api/api/Activities(/.*)?",
                     [this](const RecordedRequest& r) { return activities(r); });
}

ScriptedReply ActActivitiesMockService::activities(const RecordedRequest& r) {
    if (r.header("Authorization") != std::string("Bearer ") + actToken ||
        r.header("Act-Database-Name") != "Sales") {
        return ScriptedReply::text("", 401);
    }
    if (r.method != "GET") {
        runBeforeWrite();
    }
    std::lock_guard lock(mutex_);
    const std::string prefix = "/act.web.api/api/Activities";
    const std::string id = r.path.size() > prefix.size() ? r.path.substr(prefix.size() + 1) : "";
    if (r.method == "GET" && id.empty()) {
        const std::string marker = actExternalIdFilter(r.query);
        const std::size_t top = actQueryNumber(r.query, "$top");
        const std::size_t skip = actQueryNumber(r.query, "$skip");
        Json rows = Json::array();
        std::size_t index = 0;
        for (const auto& [key, activity] : activities_) {
            if (!marker.empty() && activity.value("externalID", "") != marker) {
                continue;
            }
            if (index++ >= skip && rows.size() < top) {
                rows.push_back(activity);
            }
        }
        return ScriptedReply::json(rows.dump());
    }
    if (r.method == "POST" && id.empty()) {
        Json activity = Json::parse(r.body);
        const std::string newId = "new-" + std::to_string(++creates_);
        activity["id"] = newId;
        store(std::move(activity));
        if (loseCreateAnswers_ > 0) {
            --loseCreateAnswers_;
            return ScriptedReply::cutOff(activities_.at(newId).dump(), 0);
        }
        return ScriptedReply::json(activities_.at(newId).dump(), 201);
    }
    const auto it = activities_.find(id);
    if (it == activities_.end()) {
        return ScriptedReply::text("Activity not found", 404);
    }
    if (r.method == "GET") {
        return ScriptedReply::json(it->second.dump());
    }
    if (r.method == "PATCH") {
        Json activity = it->second;
        activity.update(Json::parse(r.body)); // only the members given change
        activity["id"] = id;
        store(std::move(activity));
        return ScriptedReply::json(activities_.at(id).dump());
    }
    if (r.method == "DELETE") {
        activities_.erase(it);
        return ScriptedReply::text("", 204);
    }
    return ScriptedReply::text("", 405);
}

void ActActivitiesMockService::store(Json activity) {
    ++version_;
    activity["edited"] =
        wallClockText(Calendar::utc().split(stampsFrom_ + std::chrono::minutes{version_})) + "Z";
    const std::string id = activity.at("id");
    activities_[id] = std::move(activity);
}

void ActActivitiesMockService::put(Json activity) {
    std::lock_guard lock(mutex_);
    store(std::move(activity));
}

void ActActivitiesMockService::change(const std::string& id, const std::string& member, Json value) {
    std::lock_guard lock(mutex_);
    Json activity = activities_.at(id);
    activity[member] = std::move(value);
    store(std::move(activity));
}

void ActActivitiesMockService::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    activities_.erase(id);
}

std::optional<nlohmann::json> ActActivitiesMockService::activity(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = activities_.find(id);
    return it == activities_.end() ? std::nullopt : std::optional<Json>(it->second);
}

std::size_t ActActivitiesMockService::size() const {
    std::lock_guard lock(mutex_);
    return activities_.size();
}

int ActActivitiesMockService::creates() const {
    std::lock_guard lock(mutex_);
    return creates_;
}

void ActActivitiesMockService::beforeNextWrite(std::function<void()> step) {
    std::lock_guard lock(mutex_);
    beforeNextWrite_ = std::move(step);
}

void ActActivitiesMockService::loseCreateAnswers(int count) {
    std::lock_guard lock(mutex_);
    loseCreateAnswers_ = count;
}

void ActActivitiesMockService::runBeforeWrite() {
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

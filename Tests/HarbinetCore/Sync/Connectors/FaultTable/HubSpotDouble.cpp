// HubSpot's CRM object API as the fault table needs it: meetings (and an empty list of calls)
// listed, searched by modification time and listed as archived, two records a page behind an
// "after" cursor; and the create, change and archive of meetings.
#include "ServiceDoubles.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/OAuth/UrlEncoding.h"

#include <algorithm>
#include <date/date.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

struct Record {
    std::string id;
    Json properties;
    std::int64_t modified = 0;
    bool archived = false;
};

std::string iso(Instant t) {
    return date::format("%FT%TZ", date::floor<std::chrono::seconds>(t));
}

Role roleOf(const RecordedRequest& r) {
    const bool search = r.path.ends_with("/search");
    if (r.method == "GET" || search) {
        const bool further =
            search ? Json::parse(r.body).contains("after") : r.query.find("after=") != std::string::npos;
        return further ? Role::nextPage : Role::firstPage;
    }
    return Role::push;
}

class HubSpotDouble final : public ServiceDouble {
public:
    explicit HubSpotDouble(const DoubleSetup& setup) : setup_(setup) {
        serveTokens(setup.gate);
        setup.gate.route("*", "/crm/v3/objects/(meetings|calls)(/.*)?", roleOf,
                         [this](const RecordedRequest& r) { return objects(r); });
    }

    std::string service() const override { return "HubSpot"; }
    SourceKind kind() const override { return SourceKind::hubspot; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        OAuthEndpoints endpoints;
        endpoints.hubspotApi = setup_.server.baseUrl();
        endpoints.hubspotApp = setup_.server.baseUrl();
        HubSpotConnector::Options options;
        options.apiHost = setup_.server.baseUrl();
        options.clock = [] { return baseTime(); };
        options.zone = Calendar::utc();
        return std::make_shared<HubSpotConnector>(
            signedInSession(OAuthConfig::hubspot("client", "secret", "https://redirect.example/", endpoints),
                            setup_),
            options);
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        write("meetings",
              {{"hs_meeting_title", subject},
               {"hs_meeting_start_time", iso(eventStart(day))},
               {"hs_meeting_end_time", iso(eventStart(day) + std::chrono::hours{1})}},
              std::nullopt);
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (const auto& record : records_["meetings"]) {
            if (!record.archived && CRM::text(record.properties, "hs_meeting_title") == subject) {
                write("meetings", {{"hs_meeting_title", newSubject}}, record.id);
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [type, records] : records_) {
            for (const auto& record : records) {
                if (!record.archived) {
                    live.push_back(CRM::text(record.properties, "hs_meeting_title"));
                }
            }
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = "meetings";
        return event;
    }

private:
    ScriptedReply objects(const RecordedRequest& r) {
        if (!bearerAccepted(r)) {
            return ScriptedReply::json(R"({"status": "error", "category": "EXPIRED_AUTHENTICATION"})", 401);
        }
        std::lock_guard lock(mutex_);
        const std::string rest = r.path.substr(std::string("/crm/v3/objects/").size());
        const auto slash = rest.find('/');
        const std::string type = rest.substr(0, slash);
        const std::string tail =
            slash == std::string::npos ? "" : urlEncoding::percentDecode(rest.substr(slash + 1));
        const auto query = urlEncoding::parseQuery(r.query);
        if (r.method == "GET" && tail.empty()) {
            const bool archived = urlEncoding::firstValue(query, "archived") == "true";
            return listing(
                type, [&](const Record& record) { return record.archived == archived; },
                urlEncoding::firstValue(query, "after"));
        }
        if (r.method == "POST" && tail == "search") {
            const Json body = Json::parse(r.body);
            const std::int64_t since =
                std::stoll(body["filterGroups"][0]["filters"][0]["value"].get<std::string>());
            const auto after =
                body.contains("after") ? std::optional<std::string>(body["after"]) : std::nullopt;
            return listing(
                type, [&](const Record& record) { return !record.archived && record.modified > since; },
                after);
        }
        if (r.method == "POST" && tail.empty()) {
            const std::string id = write(type, Json::parse(r.body)["properties"], std::nullopt);
            return ScriptedReply::json(Json{{"id", id}}.dump(), 201);
        }
        Record* record = find(type, tail);
        if (!record || record->archived) {
            return ScriptedReply::json(R"({"status": "error", "message": "Object not found"})", 404);
        }
        if (r.method == "PATCH") {
            write(type, Json::parse(r.body)["properties"], tail);
            return ScriptedReply::json(Json{{"id", tail}}.dump());
        }
        if (r.method == "DELETE") {
            record->archived = true;
            record->modified = tick();
            return ScriptedReply::text("", 204);
        }
        return ScriptedReply::text("unexpected", 405);
    }

    template <typename Filter>
    ScriptedReply listing(const std::string& type, Filter matches, const std::optional<std::string>& after) {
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
        for (std::size_t i = from; i < found.size() && i < from + 2; ++i) {
            Json item = {
                {"id", found[i].id}, {"properties", found[i].properties}, {"archived", found[i].archived}};
            item["properties"]["hs_lastmodifieddate"] = iso(instantFromMillis(found[i].modified));
            if (found[i].archived) {
                item["archivedAt"] = iso(instantFromMillis(found[i].modified));
            }
            results.push_back(item);
        }
        Json answer = {{"results", results}};
        if (from + 2 < found.size()) {
            answer["paging"] = {{"next", {{"after", std::to_string(from + 2)}}}};
        }
        return ScriptedReply::json(answer.dump());
    }

    std::string write(const std::string& type, const Json& properties, std::optional<std::string> id) {
        Record* record = id ? find(type, *id) : nullptr;
        if (!record) {
            records_[type].push_back(Record{id.value_or(createdId(++created_)), Json::object(), 0, false});
            record = &records_[type].back();
        }
        record->properties.update(properties);
        record->modified = tick();
        return record->id;
    }

    Record* find(const std::string& type, const std::string& id) {
        for (auto& record : records_[type]) {
            if (record.id == id) {
                return &record;
            }
        }
        return nullptr;
    }

    // The service's changes are a second apart, the day before the base time.
    std::int64_t tick() { return millisSinceEpoch(baseTime() - std::chrono::hours{24}) + 1000 * ++ticks_; }

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Record>> records_{{"meetings", {}}, {"calls", {}}};
    int created_ = 0;
    int ticks_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> hubSpotDouble(const DoubleSetup& setup) {
    return std::make_unique<HubSpotDouble>(setup);
}

} // namespace harbinet::test

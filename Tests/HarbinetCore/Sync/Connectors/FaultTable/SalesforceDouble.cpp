// A Salesforce org as the fault table needs it: Event records read by a SOQL query (all of
// them, or those changed after a "LastModifiedDate >" filter) two a page behind next-records
// links, the deleted records of a period, and the create, change and delete of records. Its
// clock moves two minutes with every change and the connector reads the same clock, so a
// pull's saved point always lies between the changes before it and those after.
#include "ServiceDoubles.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/OAuth/UrlEncoding.h"

#include <algorithm>
#include <atomic>
#include <date/date.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>

namespace harbinet::test {
namespace {

using Json = nlohmann::json;
using Role = FaultGate::Role;

const std::string apiPath = "/services/data/v67.0/";

std::string orgTime(Instant t) {
    return date::format("%FT%T.000+0000", date::floor<std::chrono::seconds>(t));
}

std::optional<Instant> parsed(const Json& record, const char* field) {
    return record.contains(field) && record[field].is_string()
               ? SalesforceConnector::date(record[field].get<std::string>())
               : std::nullopt;
}

Role roleOf(const RecordedRequest& r) {
    const std::string path = r.path.substr(apiPath.size());
    if (r.method != "GET") {
        return Role::push;
    }
    if (path == "query") {
        return Role::firstPage;
    }
    return path.starts_with("query/") ? Role::nextPage : Role::other;
}

class SalesforceDouble final : public ServiceDouble {
public:
    explicit SalesforceDouble(const DoubleSetup& setup) : setup_(setup) {
        serveTokens(setup.gate);
        setup.gate.route("*", apiPath + ".*", roleOf, [this](const RecordedRequest& r) {
            if (!bearerAccepted(r)) {
                return ScriptedReply::json(R"([{"errorCode": "INVALID_SESSION_ID"}])", 401);
            }
            std::lock_guard lock(mutex_);
            return answer(r);
        });
    }

    std::string service() const override { return "Salesforce"; }
    SourceKind kind() const override { return SourceKind::salesforce; }
    bool retriesWithWaits() const override { return true; }

    std::shared_ptr<CalendarConnector> connector() override {
        setup_.secrets->set(setup_.server.baseUrl(), setup_.sourceId + ".instance_url");
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = setup_.server.baseUrl();
        SalesforceConnector::Options options;
        options.loginAddress = setup_.server.baseUrl();
        options.clock = [this] { return now(); };
        return std::make_shared<SalesforceConnector>(
            signedInSession(OAuthConfig::salesforce("client", "secret", endpoints), setup_), Calendar::utc(),
            options);
    }

    void add(const std::string& subject, int day) override {
        std::lock_guard lock(mutex_);
        const std::string id = "00U" + std::to_string(++added_);
        records_[id] = {{"Id", id},
                        {"Subject", subject},
                        {"StartDateTime", orgTime(eventStart(day))},
                        {"EndDateTime", orgTime(eventStart(day) + std::chrono::hours{1})},
                        {"DurationInMinutes", 60},
                        {"IsAllDayEvent", false},
                        {"LastModifiedDate", stamp()}};
    }

    void rename(const std::string& subject, const std::string& newSubject) override {
        std::lock_guard lock(mutex_);
        for (auto& [id, record] : records_) {
            if (record.value("Subject", "") == subject) {
                record["Subject"] = newSubject;
                record["LastModifiedDate"] = stamp();
                return;
            }
        }
    }

    std::vector<std::string> subjects() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> live;
        for (const auto& [id, record] : records_) {
            live.push_back(record.value("Subject", ""));
        }
        std::sort(live.begin(), live.end());
        return live;
    }

    CalendarEvent localEvent(const std::string& subject, int day) const override {
        CalendarEvent event(subject, eventStart(day), eventStart(day) + std::chrono::hours{1}, false);
        event.calendarRemoteId = std::string(SalesforceConnector::calendarId);
        return event;
    }

private:
    Instant now() const { return baseTime() + std::chrono::minutes{2 * ticks_.load()}; }
    std::string stamp() {
        ++ticks_;
        return orgTime(now());
    }

    ScriptedReply answer(const RecordedRequest& r) {
        const std::string path = r.path.substr(apiPath.size());
        const auto items = urlEncoding::parseQuery(r.query);
        if (r.method == "GET" && path == "query") {
            return firstPage(urlEncoding::firstValue(items, "q").value_or(""));
        }
        if (r.method == "GET" && path.starts_with("query/")) {
            return page(path.substr(6));
        }
        if (r.method == "GET" && path == "sobjects/Event/deleted/") {
            return deletions(urlEncoding::firstValue(items, "start").value_or(""),
                             urlEncoding::firstValue(items, "end").value_or(""));
        }
        if (r.method == "POST" && path == "sobjects/Event") {
            Json record = Json::parse(r.body);
            const std::string id = createdId(++created_);
            record["Id"] = id;
            record["LastModifiedDate"] = stamp();
            records_[id] = record;
            return ScriptedReply::json(Json{{"id", id}, {"success", true}, {"errors", Json::array()}}.dump(),
                                       201);
        }
        const std::string id = path.substr(std::string("sobjects/Event/").size());
        const auto found = records_.find(id);
        if (found == records_.end()) {
            return ScriptedReply::json(R"([{"errorCode": "NOT_FOUND"}])", 404);
        }
        if (r.method == "PATCH") {
            found->second.update(Json::parse(r.body));
            found->second["LastModifiedDate"] = stamp();
        } else if (r.method == "DELETE") {
            records_.erase(found);
            deleted_.push_back({{"id", id}, {"deletedDate", stamp()}});
        }
        return ScriptedReply{204, {}, "", {}, false, {}};
    }

    ScriptedReply firstPage(const std::string& soql) {
        std::smatch match;
        const bool later = std::regex_search(soql, match, std::regex("LastModifiedDate > (\\S+)$"));
        const auto since = later ? SalesforceConnector::date(match[1].str()) : std::nullopt;
        std::vector<Json> matching;
        for (const auto& [id, record] : records_) {
            if (!later || parsed(record, "LastModifiedDate") > since) {
                matching.push_back(record);
            }
        }
        const std::string locator = "01gQ-" + std::to_string(++cursors_);
        pending_[locator] = matching;
        return page(locator);
    }

    ScriptedReply page(const std::string& locator) {
        auto rest = pending_[locator];
        Json records = Json::array();
        while (!rest.empty() && records.size() < 2) {
            records.push_back(rest.front());
            rest.erase(rest.begin());
        }
        Json answer = {{"done", rest.empty()}, {"records", records}};
        if (!rest.empty()) {
            const std::string next = locator + "-" + std::to_string(records.size());
            pending_[next] = rest;
            answer["nextRecordsUrl"] = apiPath + "query/" + next;
        }
        return ScriptedReply::json(answer.dump());
    }

    ScriptedReply deletions(const std::string& start, const std::string& end) const {
        const auto from = SalesforceConnector::date(start);
        const auto to = SalesforceConnector::date(end);
        if (!from || !to || *from > *to) {
            return ScriptedReply::json(R"([{"errorCode": "INVALID_REPLICATION_DATE"}])", 400);
        }
        Json list = Json::array();
        for (const auto& gone : deleted_) {
            const auto when = parsed(gone, "deletedDate");
            if (when >= from && when <= *to + std::chrono::seconds{1}) {
                list.push_back(gone);
            }
        }
        return ScriptedReply::json(Json{{"deletedRecords", list}}.dump());
    }

    DoubleSetup setup_;
    mutable std::mutex mutex_;
    std::map<std::string, Json> records_;
    std::vector<Json> deleted_;
    std::map<std::string, std::vector<Json>> pending_;
    std::atomic<int> ticks_{0};
    int added_ = 0;
    int created_ = 0;
    int cursors_ = 0;
};

} // namespace

std::unique_ptr<ServiceDouble> salesforceDouble(const DoubleSetup& setup) {
    return std::make_unique<SalesforceDouble>(setup);
}

} // namespace harbinet::test

// A Salesforce source synced both ways through the real sync engine, store, OAuth session and
// HTTP transport against a small Salesforce org on 127.0.0.1: the first pull of the window
// page by page (series masters and old events left out), local edits pushed (a change, a
// deletion, a new timed event with an alarm, a new all-day event), edits and a deletion made
// in the org pulled from the saved point, nothing lost or doubled on either side.
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/UrlEncoding.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <date/date.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <regex>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;
using namespace std::chrono_literals;

// Salesforce's own date-time form: milliseconds and an offset without a colon.
std::string orgTime(Instant t) {
    return date::format("%FT%T.000+0000", std::chrono::floor<std::chrono::seconds>(t));
}

std::optional<Instant> parsed(const Json& record, const char* field) {
    return record.contains(field) && record[field].is_string()
               ? SalesforceConnector::date(record[field].get<std::string>())
               : std::nullopt;
}

// The org's side: Event records stamped with the time of their last change, a list of deleted
// ids, a query reader that knows the two filters the connector writes, pages of two records
// continued through next-records links, and the token endpoint that names this server as the
// org's instance.
class SalesforceOrg {
public:
    static constexpr const char* accessToken = "sf-access";

    explicit SalesforceOrg(test::MockHttpServer& server) : base_(server.baseUrl()) {
        server.onRequest("POST", "/services/oauth2/token", [this](const RecordedRequest&) {
            return ScriptedReply::json(Json{{"access_token", accessToken}, {"instance_url", base_}}.dump());
        });
        server.onRequest("*", "/services/data/v67.0/.*", [this](const RecordedRequest& request) {
            if (request.header("Authorization") != std::string("Bearer ") + accessToken) {
                return ScriptedReply::json(R"([{"errorCode":"INVALID_SESSION_ID"}])", 401);
            }
            std::lock_guard lock(mutex_);
            return answer(request);
        });
    }

    // Stamped now unless the record says when it was last changed.
    std::string put(Json record) {
        std::lock_guard lock(mutex_);
        if (!record.contains("Id")) {
            record["Id"] = "00U" + std::to_string(++ids_);
        }
        if (!record.contains("LastModifiedDate")) {
            record["LastModifiedDate"] = orgTime(currentInstant());
        }
        const std::string id = record["Id"].get<std::string>();
        auto& stored = records_[id];
        if (stored.is_null()) {
            stored = Json::object();
        }
        stored.update(record);
        return id;
    }
    void removeRemotely(const std::string& id) {
        std::lock_guard lock(mutex_);
        remove(id);
    }
    std::optional<Json> record(const std::string& id) {
        std::lock_guard lock(mutex_);
        const auto found = records_.find(id);
        return found == records_.end() ? std::nullopt : std::optional<Json>(found->second);
    }
    std::optional<Json> bySubject(const std::string& subject) {
        std::lock_guard lock(mutex_);
        for (const auto& [id, record] : records_) {
            if (record.value("Subject", "") == subject) {
                return record;
            }
        }
        return std::nullopt;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return records_.size();
    }
    std::vector<std::string> queries() {
        std::lock_guard lock(mutex_);
        return queries_;
    }

private:
    ScriptedReply answer(const RecordedRequest& request) {
        const std::string path = request.path.substr(std::string("/services/data/v67.0/").size());
        const auto items = urlEncoding::parseQuery(request.query);
        if (request.method == "GET" && path == "query") {
            return firstPage(urlEncoding::firstValue(items, "q").value_or(""));
        }
        if (request.method == "GET" && path.starts_with("query/")) {
            return page(path.substr(6));
        }
        if (request.method == "GET" && path == "sobjects/Event/deleted/") {
            return deletions(urlEncoding::firstValue(items, "start").value_or(""),
                             urlEncoding::firstValue(items, "end").value_or(""));
        }
        if (request.method == "POST" && path == "sobjects/Event") {
            Json record = Json::parse(request.body);
            const std::string id = "00U" + std::to_string(++ids_);
            record["Id"] = id;
            record["LastModifiedDate"] = orgTime(currentInstant());
            records_[id] = record;
            return ScriptedReply::json(
                Json{{"id", record["Id"]}, {"success", true}, {"errors", Json::array()}}.dump(), 201);
        }
        const std::string id = path.substr(std::string("sobjects/Event/").size());
        const auto found = records_.find(id);
        if (found == records_.end()) {
            return ScriptedReply::json(R"([{"errorCode":"NOT_FOUND"}])", 404);
        }
        if (request.method == "PATCH") {
            found->second.update(Json::parse(request.body));
            found->second["LastModifiedDate"] = orgTime(currentInstant());
        } else if (request.method == "DELETE") {
            remove(id);
        }
        return ScriptedReply{204, {}, "", {}, false, {}};
    }

    // Reads the query's one filter: "LastModifiedDate > t", or the first pull's window.
    ScriptedReply firstPage(const std::string& soql) {
        queries_.push_back(soql);
        std::smatch match;
        std::vector<Json> matching;
        const bool onlySingles = soql.find("WHERE IsRecurrence = false AND ") != std::string::npos;
        const bool later = std::regex_search(soql, match, std::regex("LastModifiedDate > (\\S+)$"));
        const auto since = later ? SalesforceConnector::date(match[1].str()) : std::nullopt;
        std::regex window("\\(StartDateTime >= (\\S+) OR ActivityDate >= (\\d{4}-\\d{2}-\\d{2})\\)$");
        std::smatch windowMatch;
        const bool first = std::regex_search(soql, windowMatch, window);
        if (!onlySingles || (later == first) || (later && !since)) {
            return ScriptedReply::json(R"([{"errorCode":"MALFORMED_QUERY"}])", 400);
        }
        const auto from = first ? SalesforceConnector::date(windowMatch[1].str()) : std::nullopt;
        for (const auto& [id, record] : records_) {
            if (record.value("IsRecurrence", false)) {
                continue;
            }
            const bool wanted = later ? parsed(record, "LastModifiedDate") > since
                                      : parsed(record, "StartDateTime") >= from ||
                                            record.value("ActivityDate", "") >= windowMatch[2].str();
            if (wanted) {
                matching.push_back(record);
            }
        }
        pending_["01gQ-" + std::to_string(++cursors_)] = matching;
        return page("01gQ-" + std::to_string(cursors_));
    }

    ScriptedReply page(const std::string& locator) {
        auto& rest = pending_[locator];
        Json records = Json::array();
        while (!rest.empty() && records.size() < pageSize) {
            records.push_back(rest.front());
            rest.erase(rest.begin());
        }
        Json answer = {{"done", rest.empty()}, {"records", records}};
        if (!rest.empty()) {
            const std::string next = locator + "-" + std::to_string(records.size());
            pending_[next] = rest;
            answer["nextRecordsUrl"] = "/services/data/v67.0/query/" + next;
        }
        return ScriptedReply::json(answer.dump());
    }

    ScriptedReply deletions(const std::string& start, const std::string& end) {
        const auto from = SalesforceConnector::date(start);
        const auto to = SalesforceConnector::date(end);
        if (!from || !to || *from > *to) {
            return ScriptedReply::json(R"([{"errorCode":"INVALID_REPLICATION_DATE"}])", 400);
        }
        Json list = Json::array();
        for (const auto& gone : deleted_) {
            const auto when = parsed(gone, "deletedDate");
            if (when >= from && when <= *to + 1s) {
                list.push_back(gone);
            }
        }
        return ScriptedReply::json(Json{{"deletedRecords", list}}.dump());
    }

    void remove(const std::string& id) {
        records_.erase(id);
        deleted_.push_back({{"id", id}, {"deletedDate", orgTime(currentInstant())}});
    }

    static constexpr std::size_t pageSize = 2;
    const std::string base_;
    std::mutex mutex_;
    std::map<std::string, Json> records_;
    std::vector<Json> deleted_;
    std::map<std::string, std::vector<Json>> pending_;
    std::vector<std::string> queries_;
    int ids_ = 0;
    int cursors_ = 0;
};

class SalesforceTwoWaySync : public ::testing::Test {
protected:
    SalesforceTwoWaySync() : store(dir.file("harbinet.db")), engine(store), org(server) {
        store.saveSource(Source(sid, SourceKind::salesforce, "Salesforce", "", true, 15));
        // What the sign-in stored: the refresh token and the org's instance.
        secrets->set("stored-refresh", sid + ".refresh");
        secrets->set(server.baseUrl(), sid + ".instance_url");
        // Built the way the application builds it, with the login address on this server.
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = server.baseUrl();
        const auto clients = ClientConfiguration::parse(
            "HBT_SALESFORCE_CLIENT_ID = cid\nHBT_SALESFORCE_CLIENT_SECRET = secret\n");
        connector = SalesforceConnector::make(clients, secrets, sid, HTTP::live,
                                              *Calendar::named("America/Chicago"), endpoints);
        engine.registerConnector(connector, sid);
    }

    std::optional<CalendarEvent> bySubject(const std::string& subject) {
        for (auto& event : store.events(sid, true)) {
            if (event.subject == subject) {
                return event;
            }
        }
        return std::nullopt;
    }
    void runSync() { test::syncWithoutError(engine, store, sid); }

    const std::string sid = "salesforce-1";
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    test::MockHttpServer server;
    SalesforceOrg org;
    std::shared_ptr<SalesforceConnector> connector;
};

TEST_F(SalesforceTwoWaySync, PullEditPushPullLosesAndDoublesNothing) {
    // Days ahead of today, so they fall inside the first pull's window whenever the test runs.
    const date::sys_days today = std::chrono::floor<date::days>(currentInstant());
    const Instant meetingStart = Instant{today + date::days{10}} + 15h; // 15:00 UTC
    const DayKey offsiteDay = DayKey::fromDays(today + date::days{12});
    const Instant offsiteMidnight = offsiteDay.startIn(*Calendar::named("America/Chicago"));
    org.put({{"Subject", "Pipeline review"},
             {"StartDateTime", orgTime(meetingStart)},
             {"EndDateTime", orgTime(meetingStart + 1h)},
             {"IsReminderSet", true},
             {"ReminderDateTime", orgTime(meetingStart - 15min)},
             {"ShowAs", "Busy"}});
    org.put({{"Subject", "Offsite"},
             {"IsAllDayEvent", true},
             {"ActivityDate", SalesforceConnector::dayText(offsiteDay)},
             {"DurationInMinutes", 2880},
             {"IsReminderSet", true},
             {"ReminderDateTime", orgTime(offsiteMidnight + 8h)}});
    org.put(
        {{"Subject", "Call Ann"}, {"StartDateTime", orgTime(meetingStart + 2h)}, {"DurationInMinutes", 15}});
    const std::string lastYear = orgTime(meetingStart - 24h * 400);
    org.put({{"Subject", "Long ago"}, {"StartDateTime", lastYear}, {"LastModifiedDate", lastYear}});
    org.put(
        {{"Subject", "Weekly (series)"}, {"IsRecurrence", true}, {"StartDateTime", orgTime(meetingStart)}});

    // 1. The first pull reads the window in two pages; old events and series masters stay out.
    runSync();
    ASSERT_EQ(store.events(sid).size(), 3u);
    const auto review = bySubject("Pipeline review");
    ASSERT_TRUE(review);
    EXPECT_EQ(review->start, meetingStart);
    EXPECT_EQ(review->alarmMins, 15);
    const auto offsite = bySubject("Offsite");
    ASSERT_TRUE(offsite);
    EXPECT_TRUE(offsite->allDay);
    EXPECT_EQ(offsite->start, offsiteDay.noonUTC());
    EXPECT_EQ(offsite->end, offsiteDay.adding(1).noonUTC());
    EXPECT_EQ(offsite->alarmMins, 480);
    EXPECT_EQ(bySubject("Call Ann")->end - bySubject("Call Ann")->start, 15min);
    EXPECT_TRUE(store.source(sid)->syncState.contains("since"));

    // 2. Local edits: a change, a deletion, a new timed event with an alarm, a new all-day event.
    auto changed = *review;
    changed.subject = "Pipeline review (moved)";
    changed.start += 30min;
    changed.end += 30min;
    changed.dirty = true;
    changed.modifiedPC = currentInstant();
    store.save(changed);
    store.softDelete(*offsite->autoid);
    CalendarEvent planning("Planning", meetingStart + 48h, meetingStart + 49h, false);
    planning.sourceId = sid;
    planning.calendarRemoteId = "Event";
    planning.alarmMins = 10;
    planning.dirty = true;
    store.save(planning);
    CalendarEvent holiday("Holiday", offsiteDay.adding(5).noonUTC(), offsiteDay.adding(7).noonUTC(), true);
    holiday.sourceId = sid;
    holiday.calendarRemoteId = "Event";
    holiday.dirty = true;
    store.save(holiday);
    runSync();
    EXPECT_TRUE(store.dirtyEvents(sid).empty());

    EXPECT_EQ(org.record(*review->externalId)->at("Subject"), "Pipeline review (moved)");
    EXPECT_FALSE(org.record(*offsite->externalId));
    const auto planningRecord = org.bySubject("Planning");
    ASSERT_TRUE(planningRecord);
    EXPECT_EQ(planningRecord->at("StartDateTime"), SalesforceConnector::soqlDate(meetingStart + 48h));
    EXPECT_EQ(planningRecord->at("ReminderDateTime"),
              SalesforceConnector::soqlDate(meetingStart + 48h - 10min));
    const auto holidayRecord = org.bySubject("Holiday");
    ASSERT_TRUE(holidayRecord);
    EXPECT_EQ(holidayRecord->at("ActivityDate"), SalesforceConnector::dayText(offsiteDay.adding(5)));
    EXPECT_EQ(holidayRecord->at("DurationInMinutes"), 3 * 1440);
    EXPECT_EQ(bySubject("Planning")->externalId, planningRecord->at("Id"));

    // 3. The org's side changes: one record renamed, one deleted. The next pull asks from the
    //    saved point and reads the deletion.
    org.put({{"Id", planningRecord->at("Id")}, {"Subject", "Planning (all hands)"}});
    org.removeRemotely(*bySubject("Call Ann")->externalId);
    runSync();
    EXPECT_NE(org.queries().back().find("LastModifiedDate > "), std::string::npos);

    // Nothing lost or doubled here...
    std::vector<std::string> subjects;
    for (const auto& [id, event] : test::eventsByExternalId(store, sid)) {
        subjects.push_back(event.subject);
        EXPECT_FALSE(event.dirty) << event.subject;
    }
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"Holiday", "Pipeline review (moved)", "Planning (all hands)"}));
    EXPECT_EQ(bySubject("Planning (all hands)")->alarmMins, 10);
    // ...nor there: the three, the old event and the series master.
    EXPECT_EQ(org.size(), 5u);
}

} // namespace
} // namespace harbinet

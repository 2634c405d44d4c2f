// Two-way syncs of an Act! source through the real sync engine, store and HTTP transport,
// against a small Act! stand-in on 127.0.0.1: activities pulled, local edits, creations and
// deletions pushed, changes made in Act! pulled again, an expired token renewed on the way,
// nothing lost or doubled.
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <date/date.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;

using test::utc;

// One Act! database: signs in "ann"/"secret" on "Sales" and hands out numbered tokens, of which
// only the latest is accepted; keeps activities by id and pages them by $top and $skip.
class ActService {
public:
    ActService() {
        server_.onRequest("GET", "/act.web.api/authorize",
                          [this](const RecordedRequest& r) { return signIn(r); });
        server_.onRequest("*", "/act.web.api/api/Activities(/.*)?",
                          [this](const RecordedRequest& r) { return activities(r); });
    }

    std::string address() const { return server_.baseUrl() + "/"; }
    int signIns() {
        std::lock_guard lock(mutex_);
        return signIns_;
    }
    // Makes the token in use stale, as an expiry on the server would.
    void expireToken() {
        std::lock_guard lock(mutex_);
        token_.clear();
    }
    template <class Change> void change(Change&& change) {
        std::lock_guard lock(mutex_);
        change(activities_);
    }
    std::map<std::string, Json> all() {
        std::lock_guard lock(mutex_);
        return activities_;
    }

private:
    ScriptedReply signIn(const RecordedRequest& request) {
        // "ann:secret" in Base64.
        if (request.header("Authorization") != "Basic YW5uOnNlY3JldA==" ||
            request.header("Act-Database-Name") != "Sales") {
            return ScriptedReply::text("", 401);
        }
        std::lock_guard lock(mutex_);
        token_ = "token-" + std::to_string(++signIns_);
        return ScriptedReply::json("\"" + token_ + "\"\n");
    }

    ScriptedReply activities(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        if (token_.empty() || request.header("Authorization") != "Bearer " + token_ ||
            request.header("Act-Database-Name") != "Sales") {
            return ScriptedReply::text("", 401);
        }
        const std::string prefix = "/act.web.api/api/Activities";
        const std::string id =
            request.path.size() > prefix.size() ? request.path.substr(prefix.size() + 1) : "";
        if (request.method == "GET" && id.empty()) {
            return ScriptedReply::json(page(request.query).dump());
        }
        if (request.method == "POST" && id.empty()) {
            Json activity = Json::parse(request.body);
            activity["id"] = "a-" + std::to_string(nextId_++);
            activity["edited"] = "2025-03-01T08:00:00Z";
            activities_[activity["id"]] = activity;
            return ScriptedReply::json(activity.dump(), 201);
        }
        const auto it = activities_.find(id);
        if (it == activities_.end()) {
            return ScriptedReply::text("Activity not found", 404);
        }
        if (request.method == "GET") {
            return ScriptedReply::json(it->second.dump());
        }
        if (request.method == "PATCH") {
            it->second.update(Json::parse(request.body));
            return ScriptedReply::json(it->second.dump());
        }
        if (request.method == "DELETE") {
            activities_.erase(it);
            return ScriptedReply::text("", 204);
        }
        return ScriptedReply::text("", 405);
    }

    // The query's $top and $skip; the filter is not applied (every activity lies in the window).
    Json page(const std::string& query) const {
        const auto number = [&](const std::string& name) {
            const auto at = query.find(name + "=");
            return at == std::string::npos ? 0ul : std::stoul(query.substr(at + name.size() + 1));
        };
        const std::size_t top = number("$top");
        const std::size_t skip = number("$skip");
        // A create's look-up of its marker asks by ExternalID; every other list read, by window.
        if (query.find("ExternalID") == std::string::npos) {
            EXPECT_NE(query.find("$filter=(StartTime%20ge%20"), std::string::npos) << query;
        }
        Json rows = Json::array();
        std::size_t index = 0;
        for (const auto& [id, activity] : activities_) {
            if (index++ >= skip && rows.size() < top) {
                rows.push_back(activity);
            }
        }
        return rows;
    }

    test::MockHttpServer server_;
    std::mutex mutex_;
    int signIns_ = 0;
    std::string token_; // the one accepted; empty after an expiry
    int nextId_ = 100;
    std::map<std::string, Json> activities_;
};

class ActSyncFixture : public ::testing::Test {
protected:
    ActSyncFixture() : store(dir.file("harbinet.db")), engine(store) {
        service.change([](auto& activities) {
            activities["a-1"] = Json{{"id", "a-1"},
                                     {"subject", "Call Bob"},
                                     {"startTime", "2025-03-10T09:00:00"},
                                     {"endTime", "2025-03-10T09:30:00"},
                                     {"activityTypeName", "Call"},
                                     {"details", "<p>About the <b>renewal</b></p>"},
                                     {"edited", "2025-03-01T08:00:00Z"}};
            activities["a-2"] = Json{{"id", "a-2"},
                                     {"subject", "Trade fair"},
                                     {"startTime", "2025-03-12T00:00:00"},
                                     {"endTime", "2025-03-14T00:00:00"},
                                     {"isTimeless", true},
                                     {"edited", "2025-03-01T08:00:00Z"}};
            activities["a-3"] = Json{{"id", "a-3"},
                                     {"subject", "Lunch"},
                                     {"startTime", "2025-03-11T12:00:00"},
                                     {"duration", "1:30"},
                                     {"isAlarmed", true},
                                     {"leadMinutes", 10},
                                     {"edited", "2025-03-01T08:00:00Z"}};
        });
        store.saveSource(Source(sid, SourceKind::actCloud, std::nullopt, "", true, 15));
        engine.registerConnector(
            std::make_shared<ActCloudConnector>(
                service.address(), "Sales", "ann", "secret",
                ConnectorEnvironment{.zone = *Calendar::named("Etc/GMT+5"), .transport = HTTP::live}),
            sid);
    }

    std::map<std::string, CalendarEvent> eventsByExternalId() { return test::eventsByExternalId(store, sid); }
    void syncOK() { test::syncWithoutError(engine, store, sid); }

    const std::string sid = "actCloud-1";
    ActService service;
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
};

TEST_F(ActSyncFixture, PullEditPushAndPullAgainLoseAndDoubleNothing) {
    syncOK();
    ASSERT_EQ(store.calendars(sid).size(), 1u);
    auto pulled = eventsByExternalId();
    ASSERT_EQ(pulled.size(), 3u);
    EXPECT_EQ(pulled["a-1"].start, utc(2025, 3, 10, 14));
    EXPECT_EQ(pulled["a-1"].note, "About the renewal");
    EXPECT_TRUE(pulled["a-2"].allDay);
    EXPECT_EQ(pulled["a-2"].end, utc(2025, 3, 13, 12));
    EXPECT_EQ(pulled["a-3"].end, utc(2025, 3, 11, 18, 30));
    EXPECT_EQ(pulled["a-3"].alarmMins, 10);

    CalendarEvent edited = pulled["a-1"];
    edited.subject = "Call Bob about the renewal";
    edited.start = utc(2025, 3, 10, 15);
    edited.end = utc(2025, 3, 10, 15, 45);
    edited.dirty = true;
    edited.modifiedPC = currentInstant();
    store.save(edited);
    CalendarEvent visit("Site visit", utc(2025, 3, 20, 12), utc(2025, 3, 21, 12), true);
    visit.sourceId = sid;
    visit.calendarRemoteId = "activities";
    visit.dirty = true;
    const auto savedVisit = store.save(visit);
    store.softDelete(*pulled["a-3"].autoid);
    service.expireToken(); // the next request is refused once and signs in again

    syncOK();
    auto remote = service.all();
    ASSERT_EQ(remote.size(), 3u);
    EXPECT_FALSE(remote.contains("a-3"));
    EXPECT_EQ(remote["a-1"]["subject"], "Call Bob about the renewal");
    EXPECT_EQ(remote["a-1"]["startTime"], "2025-03-10T10:00:00");
    EXPECT_EQ(remote["a-1"]["endTime"], "2025-03-10T10:45:00");
    ASSERT_TRUE(remote.contains("a-100"));
    EXPECT_EQ(remote["a-100"]["startTime"], "2025-03-20T00:00:00");
    EXPECT_EQ(remote["a-100"]["endTime"], "2025-03-22T00:00:00");
    EXPECT_EQ(remote["a-100"]["isTimeless"], true);
    EXPECT_TRUE(store.dirtyEvents(sid).empty());
    EXPECT_EQ(store.event(*savedVisit.autoid)->externalId, "a-100");
    EXPECT_EQ(service.signIns(), 2); // the first sync's and the renewal

    service.change([](auto& activities) {
        activities.at("a-2")["subject"] = "Trade fair (booth 12)";
        activities.erase("a-1");
    });
    syncOK();
    const auto final = eventsByExternalId();
    ASSERT_EQ(final.size(), 2u);
    EXPECT_EQ(final.at("a-2").subject, "Trade fair (booth 12)");
    EXPECT_EQ(final.at("a-100").subject, "Site visit");
    EXPECT_TRUE(final.at("a-100").allDay);
    EXPECT_EQ(final.at("a-100").start, utc(2025, 3, 20, 12));
    EXPECT_EQ(final.at("a-100").end, utc(2025, 3, 21, 12));
    EXPECT_EQ(final.at("a-100").autoid, savedVisit.autoid);
}

TEST_F(ActSyncFixture, AWrongPasswordFailsTheSyncAndKeepsEverything) {
    syncOK();
    ASSERT_EQ(store.events(sid).size(), 3u);
    engine.registerConnector(
        std::make_shared<ActCloudConnector>(service.address(), "Sales", "ann", "wrong",
                                            ConnectorEnvironment{.transport = HTTP::live}),
        sid);
    EXPECT_FALSE(engine.sync(sid));
    EXPECT_EQ(store.source(sid)->lastError, "Act! didn't accept that user name, password or database.");
    EXPECT_EQ(store.events(sid).size(), 3u);
}

} // namespace
} // namespace harbinet

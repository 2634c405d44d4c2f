// Guards whole syncs of a Google source through the real engine, the real HTTP transport and a
// temporary store, against a small stateful stand-in for the calendar service on 127.0.0.1:
// a first load, local edits pushed, changes made at the service pulled back, with nothing lost
// or doubled on either side; and a conflict (412) that the engine resolves by taking the
// service's copy, so the next edit goes through instead of failing for ever.
#include "GoogleTestSession.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/UrlEncoding.h"
#include "Sync/Transport/HTTP.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;

const std::string sid = "g1";
const std::string calendarId = "me@example.org";
const std::string eventsPath = "/calendar/v3/calendars/me%40example.org/events";

Instant utc(int year, int month, int day, int hour = 0, int minute = 0) {
    return Instant{DayKey::from(year, month, day).days()} + std::chrono::hours{hour} +
           std::chrono::minutes{minute};
}

std::map<std::string, std::string> queryItems(const std::string& query) {
    std::map<std::string, std::string> items;
    for (const auto& item : urlEncoding::parseQuery(query)) {
        items[item.name] = item.value.value_or("");
    }
    return items;
}

// The service as far as the connector uses it: one calendar whose events carry a version, so
// a sync token names everything changed after it. Event lists come in pages of two.
class FakeGoogleCalendar {
public:
    explicit FakeGoogleCalendar(test::MockHttpServer& server) {
        server.on(
            "GET", "/calendar/v3/users/me/calendarList",
            ScriptedReply::json(R"({"items": [{"id": "me@example.org", "summary": "Me", "accessRole": "owner",
                                                    "primary": true}]})"));
        server.onRequest("GET", eventsPath, [this](const RecordedRequest& r) { return list(r); });
        server.onRequest("GET", eventsPath + "/([^/]+)",
                         [this](const RecordedRequest& r) { return read(r); });
        server.onRequest("PATCH", eventsPath + "/([^/]+)",
                         [this](const RecordedRequest& r) { return patch(r); });
        server.onRequest("POST", eventsPath, [this](const RecordedRequest& r) { return insert(r); });
        server.onRequest("DELETE", eventsPath + "/([^/]+)",
                         [this](const RecordedRequest& r) { return remove(r); });
    }

    // Stores `event` as a change made at the service now.
    void put(Json event) {
        std::lock_guard lock(mutex_);
        store(std::move(event));
    }
    // A member of the stored event changed at the service.
    void change(const std::string& id, const std::string& member, Json value) {
        std::lock_guard lock(mutex_);
        Json event = events_.at(id);
        event[member] = std::move(value);
        store(std::move(event));
    }
    Json event(const std::string& id) const {
        std::lock_guard lock(mutex_);
        return events_.at(id);
    }
    std::vector<std::string> liveSubjects() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> subjects;
        for (const auto& [id, event] : events_) {
            if (event.value("status", "confirmed") != "cancelled") {
                subjects.push_back(id + "|" + event.value("summary", ""));
            }
        }
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }
    int inserts() const {
        std::lock_guard lock(mutex_);
        return inserts_;
    }

private:
    static bool authorised(const RecordedRequest& r) {
        return r.header("Authorization") == "Bearer test-token";
    }

    void store(Json event) {
        ++version_;
        const std::string id = event.at("id");
        // The service stamps its changes in early March 2026, a minute per change.
        event["updated"] = GoogleConnector::dateTimeText(utc(2026, 3, 1) + std::chrono::minutes{version_});
        event["etag"] = "\"" + std::to_string(version_) + "\"";
        versions_[id] = version_;
        events_[id] = std::move(event);
    }

    static std::string idIn(const RecordedRequest& r) {
        return urlEncoding::percentDecode(r.path.substr(eventsPath.size() + 1));
    }

    ScriptedReply list(const RecordedRequest& r) {
        if (!authorised(r)) {
            return ScriptedReply::json("{}", 401);
        }
        const auto query = queryItems(r.query);
        std::lock_guard lock(mutex_);
        const bool incremental = query.contains("syncToken");
        const int since = incremental ? std::stoi(query.at("syncToken").substr(1)) : 0;
        std::vector<Json> items;
        for (const auto& [id, event] : events_) {
            const bool cancelled = event.value("status", "") == "cancelled";
            // A full load leaves out deleted events but, as the service does, keeps the
            // cancelled occurrences of series.
            if (versions_.at(id) > since &&
                (incremental || !cancelled || event.contains("recurringEventId"))) {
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
        if (!authorised(r)) {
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
        if (!authorised(r)) {
            return ScriptedReply::json("{}", 401);
        }
        std::lock_guard lock(mutex_);
        Json event = Json::parse(r.body);
        event["id"] = "n" + std::to_string(++inserts_);
        const std::string id = event["id"];
        store(std::move(event));
        return ScriptedReply::json(events_.at(id).dump());
    }

    ScriptedReply remove(const RecordedRequest& r) {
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

    mutable std::mutex mutex_;
    std::map<std::string, Json> events_;
    std::map<std::string, int> versions_;
    int version_ = 0;
    int inserts_ = 0;
};

Json timed(const std::string& id, const std::string& summary, const char* start, const char* end) {
    return {{"id", id},
            {"summary", summary},
            {"start", {{"dateTime", start}, {"timeZone", "America/New_York"}}},
            {"end", {{"dateTime", end}, {"timeZone", "America/New_York"}}}};
}

class GoogleTwoWaySync : public ::testing::Test {
protected:
    GoogleTwoWaySync() : store(dir.file("harbinet.db")), engine(store), service(server) {
        store.saveSource(Source(sid, SourceKind::google, "Google", "", true, 15));
        GoogleConnector::Options options;
        options.api = server.url("/calendar/v3/");
        options.calendar = Calendar::named("America/New_York");
        engine.registerConnector(
            std::make_shared<GoogleConnector>(
                test::googleTestSession(HTTP::live, secrets, sid, server.baseUrl()), true, options),
            sid);
    }

    // Every row of the source as "externalId|subject|dirty or clean|exception dates|parent's
    // externalId", sorted.
    std::vector<std::string> rows() {
        const auto events = store.events(sid, true);
        std::map<std::int64_t, std::string> externalIds;
        for (const auto& row : events) {
            externalIds[row.id()] = row.externalId.value_or("-");
        }
        std::vector<std::string> lines;
        for (const auto& row : events) {
            std::string dates;
            for (const auto& d : row.exceptionDates) {
                dates += (dates.empty() ? "" : ",") + d;
            }
            lines.push_back(row.externalId.value_or("-") + "|" + row.subject + "|" +
                            (row.dirty ? "dirty" : "clean") + "|" + dates + "|" +
                            (row.parentId ? externalIds[*row.parentId] : ""));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Saves a local edit, stamped after every change the service made.
    void editLocally(const std::string& externalId, const std::string& subject) {
        auto row = *store.event(sid, externalId);
        row.subject = subject;
        row.dirty = true;
        row.modifiedPC = utc(2026, 3, 20);
        store.save(row);
    }

    std::optional<std::string> lastError() { return store.source(sid)->lastError; }

    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    FakeGoogleCalendar service;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(GoogleTwoWaySync, PullEditPushPullLosesAndDoublesNothing) {
    Json standup = timed("e1", "Standup", "2026-03-03T14:00:00Z", "2026-03-03T14:15:00Z");
    standup["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=TU"};
    service.put(standup);
    Json moved =
        timed("e1_20260310T140000Z", "Standup (moved)", "2026-03-10T16:00:00Z", "2026-03-10T16:15:00Z");
    moved["recurringEventId"] = "e1";
    moved["originalStartTime"] = {{"dateTime", "2026-03-10T14:00:00Z"}, {"timeZone", "America/New_York"}};
    service.put(moved);
    service.put(
        {{"id", "e1_20260317T140000Z"},
         {"status", "cancelled"},
         {"recurringEventId", "e1"},
         {"originalStartTime", {{"dateTime", "2026-03-17T14:00:00Z"}, {"timeZone", "America/New_York"}}}});
    service.put(timed("e2", "Lunch", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
    service.put({{"id", "e3"},
                 {"summary", "Trip"},
                 {"start", {{"date", "2026-03-20"}}},
                 {"end", {{"date", "2026-03-23"}}}});

    // First sync: the whole calendar, over three pages.
    EXPECT_TRUE(engine.sync(sid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1_20260310T140000Z|Standup (moved)|clean||e1",
                                                "e1|Standup|clean|20260317|", "e2|Lunch|clean||",
                                                "e3|Trip|clean||"}));
    EXPECT_EQ(secrets->get("g1.account"), "me@example.org");

    // Local changes: an edit, a new event and a deletion.
    editLocally("e2", "Lunch with Sam");
    CalendarEvent dentist("Dentist", utc(2026, 3, 18, 13), utc(2026, 3, 18, 14), false);
    dentist.sourceId = sid;
    dentist.calendarRemoteId = calendarId;
    dentist.dirty = true;
    store.save(dentist);
    store.softDelete(store.event(sid, "e3")->id());

    EXPECT_TRUE(engine.sync(sid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1_20260310T140000Z|Standup (moved)|clean||e1",
                                                "e1|Standup|clean|20260317|", "e2|Lunch with Sam|clean||",
                                                "n1|Dentist|clean||"}));
    EXPECT_EQ(service.liveSubjects(),
              (std::vector<std::string>{"e1_20260310T140000Z|Standup (moved)", "e1|Standup",
                                        "e2|Lunch with Sam", "n1|Dentist"}));
    EXPECT_EQ(store.event(sid, "e2")->etag, service.event("e2").at("etag"));

    // Changes at the service: the series renamed, its moved occurrence cancelled.
    service.change("e1", "summary", "Team standup");
    service.change("e1_20260310T140000Z", "status", "cancelled");

    EXPECT_TRUE(engine.sync(sid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1|Team standup|clean|20260317,20260310|",
                                                "e2|Lunch with Sam|clean||", "n1|Dentist|clean||"}));

    // Nothing left to do: a further sync changes nothing on either side.
    EXPECT_FALSE(engine.sync(sid));
    EXPECT_EQ(service.inserts(), 1);
    EXPECT_EQ(test::eventsByExternalId(store, sid).size(), 3u); // fails on a doubled or id-less row
}

TEST_F(GoogleTwoWaySync, ConflictTakesTheServicesCopySoTheNextEditGoesThrough) {
    service.put(timed("e2", "Lunch", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
    ASSERT_TRUE(engine.sync(sid));

    // Both sides change the event; the local edit is the later one, so the pull keeps it and
    // the push meets the service's newer etag.
    service.change("e2", "summary", "Lunch moved by Sam");
    editLocally("e2", "Lunch (mine)");
    engine.sync(sid);
    EXPECT_EQ(lastError(), "\u201CLunch (mine)\u201D changed in Google too; kept Google's version.");
    EXPECT_EQ(rows(), std::vector<std::string>{"e2|Lunch moved by Sam|clean||"});
    EXPECT_EQ(store.event(sid, "e2")->etag, service.event("e2").at("etag"));

    editLocally("e2", "Lunch at one");
    EXPECT_TRUE(engine.sync(sid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), std::vector<std::string>{"e2|Lunch at one|clean||"});
    EXPECT_EQ(service.event("e2").at("summary"), "Lunch at one");
    EXPECT_EQ(test::eventsByExternalId(store, sid).size(), 1u);
}

} // namespace
} // namespace harbinet

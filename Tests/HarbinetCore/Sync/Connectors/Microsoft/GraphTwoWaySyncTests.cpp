// Two syncs of a Microsoft source through the real sync engine, a temporary store, the source's
// OAuth session and the real transport against a mock Graph server (and token endpoint) on
// 127.0.0.1: the first fetches an access token, lists the calendar, reads it in
// full over two pages with its categories, and creates a local event and a local series (whose
// excepted occurrence is deleted); the second reads the saved delta link and sends a local
// edit, a deletion and a whole-series change.
#include "GraphFixture.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>

namespace harbinet::graphTest {
namespace {

using test::RecordedRequest;
using test::ScriptedReply;
using Json = nlohmann::json;

// Ties the source's parts together: the secret keys are built from it, as in ms1.refresh, the
// connector is registered under it, and each local event carries it as sourceId.
const std::string graphTwoWaySyncSid = "ms1";

// Runs the client side and the mock server in one process. Everything is set up in the
// constructor, so a test only has to fill the store and start a sync.
class GraphTwoWaySync : public ::testing::Test {
protected:
    GraphTwoWaySync() : store(dir.file("harbinet.db")), engine(store) {
        store.saveSource(
            Source(graphTwoWaySyncSid, SourceKind::microsoft, "Work", "me@example.org", true, 15, {}));
        // The source is signed in (a refresh token is stored); its first request fetches an
        // access token from the mock's token endpoint.
        OAuthEndpoints endpoints;
        // The sign-in address must be the mock's, or the token request would leave the machine.
        // The path that the session adds to it is the one scripted in scriptGraph.
        endpoints.microsoftLogin = server.baseUrl();
        // Only the refresh token r1 and the account are stored, so the session has to ask the
        // token endpoint before it can send a calendar request.
        auto secrets = std::make_shared<MemorySecretStore>(std::map<std::string, std::string>{
            {graphTwoWaySyncSid + ".refresh", "r1"}, {graphTwoWaySyncSid + ".account", "me@example.org"}});
        // HTTP::live sends real requests over the loopback address, so headers, queries and status
        // codes are checked as they travel.
        auto oauth = std::make_shared<OAuthSession>(OAuthConfig::microsoft("client-1", endpoints), secrets,
                                                    graphTwoWaySyncSid, HTTP::live);
        // The pinned clock gives the same sync window on each run, which the later comparison with
        // windowKey needs.
        engine.registerConnector(
            std::make_shared<GraphConnector>(
                oauth, true, ConnectorEnvironment{.clock = [] { return now; }, .zone = test::berlin()},
                GraphConnectorOptions{.graphRoot = server.url("/v1.0")}),
            graphTwoWaySyncSid);
        scriptGraph();
    }

    // Graph's paging and delta links are absolute URLs, so the scripted and the expected links
    // both carry the mock's own address in front of /v1.0.
    std::string link(const std::string& pathAndQuery) const { return server.url("/v1.0" + pathAndQuery); }

    // The mock account: one calendar whose delta query answers in two full pages and then one
    // incremental page; created events and series; the new series' instances.
    void scriptGraph() {
        // The reply also replaces the refresh token r1 with r2. The value at-1 is what the
        // Authorization check looks for later.
        server.on("POST", "/common/oauth2/v2.0/token",
                  ScriptedReply::json(R"({"access_token":"at-1","refresh_token":"r2","expires_in":3600})"));
        server.on(
            "GET", "/v1.0/me/calendars",
            ScriptedReply::json(
                R"({"value":[{"id":"A","name":"Calendar","hexColor":"#2858A5","isDefaultCalendar":true}]})"));
        server.on("GET", "/v1.0/me/outlook/masterCategories",
                  ScriptedReply::json(R"({"value":[{"displayName":"Blue","color":"preset7"}]})"));
        // One path serves the full read, its second page and the incremental read, so the query
        // decides. Any other query gets a 400 rather than an empty page, which could pass for "no
        // changes".
        server.onRequest("GET", "/v1.0/me/calendars/A/calendarView/delta", [this](const RecordedRequest& r) {
            if (r.query.starts_with("startDateTime=")) {
                return ScriptedReply::json(fullPage1());
            }
            if (r.query == "$skiptoken=p2") {
                return ScriptedReply::json(fullPage2());
            }
            if (r.query == "$deltatoken=t1") {
                return ScriptedReply::json(incrementalPage());
            }
            return ScriptedReply::json("{}", 400);
        });
        // Both creates post to the same path, so the body decides: one with a recurrence becomes
        // the series S, the other the single event e3. The order in which they arrive does not
        // matter.
        server.onRequest("POST", "/v1.0/me/calendars/A/events", [](const RecordedRequest& r) {
            if (Json::parse(r.body).contains("recurrence")) {
                return ScriptedReply::json(R"({"id":"S","type":"seriesMaster"})", 201);
            }
            return ScriptedReply::json(R"({"id":"e3","@odata.etag":"W/\"e3-1\"","type":"singleInstance"})",
                                       201);
        });
        // The create reply names only the master S, so the id of the excepted occurrence is looked
        // up here: the exception date 20240528 matches s-2, which starts on 2024-05-28.
        server.on("GET", "/v1.0/me/events/S/instances", ScriptedReply::json(R"({"value":[
                      {"id":"s-1","start":{"dateTime":"2024-05-21T08:00:00.0000000"}},
                      {"id":"s-2","start":{"dateTime":"2024-05-28T08:00:00.0000000"}}]})"));
        // The path is a pattern for both syncs: s-2 is deleted in the first, e2 in the second.
        server.on("DELETE", "/v1.0/me/events/(s-2|e2)", ScriptedReply::text("", 204));
        // The etag differs from the W/"e1-1" of the full page, so the test can tell that the
        // stored one was replaced.
        server.on("PATCH", "/v1.0/me/events/e1",
                  ScriptedReply::json(R"({"id":"e1","@odata.etag":"W/\"e1-2\""})"));
        server.on("PATCH", "/v1.0/me/events/M",
                  ScriptedReply::json(R"({"id":"M","@odata.etag":"W/\"M-2\""})"));
    }

    // e1 is a single event with an etag and a category; o1 is an occurrence that names its master
    // M and has no etag. The times carry no offset and mean UTC through the Prefer header that the
    // test checks.
    std::string fullPage1() const {
        return Json{{"value",
                     {{{"id", "e1"},
                       {"subject", "Review"},
                       {"lastModifiedDateTime", "2024-05-10T08:00:00Z"},
                       {"start", {{"dateTime", "2024-05-20T07:00:00.0000000"}}},
                       {"end", {{"dateTime", "2024-05-20T08:00:00.0000000"}}},
                       {"categories", {"Blue"}},
                       {"@odata.etag", "W/\"e1-1\""}},
                      {{"id", "o1"},
                       {"subject", "Standup"},
                       {"seriesMasterId", "M"},
                       {"start", {{"dateTime", "2024-05-21T07:00:00.0000000"}}},
                       {"end", {{"dateTime", "2024-05-21T07:15:00.0000000"}}}}}},
                    {"@odata.nextLink", link("/me/calendars/A/calendarView/delta?$skiptoken=p2")}}
            .dump();
    }

    // The deltaLink ends the full read, and its token t1 is where the next sync has to start.
    std::string fullPage2() const {
        return Json{{"value",
                     {{{"id", "e2"},
                       {"subject", "Holiday"},
                       {"isAllDay", true},
                       {"start", {{"dateTime", "2024-05-30T00:00:00.0000000"}}},
                       {"end", {{"dateTime", "2024-06-01T00:00:00.0000000"}}}}}},
                    {"@odata.deltaLink", link("/me/calendars/A/calendarView/delta?$deltatoken=t1")}}
            .dump();
    }

    // What changed on the server after the first sync: s-1 is the remaining occurrence of the
    // series sent from here, s-2 is reported as removed though no local row exists for it, and e3
    // was renamed while its local copy was clean.
    std::string incrementalPage() const {
        return Json{{"value",
                     {{{"id", "s-1"},
                       {"subject", "Planning"},
                       {"seriesMasterId", "S"},
                       {"start", {{"dateTime", "2024-05-21T08:00:00Z"}}},
                       {"end", {{"dateTime", "2024-05-21T09:00:00Z"}}}},
                      {{"id", "s-2"}, {"@removed", {{"reason", "deleted"}}}},
                      {{"id", "e3"},
                       {"subject", "Lunch with Sam"},
                       {"lastModifiedDateTime", "2024-05-16T09:30:00Z"},
                       {"start", {{"dateTime", "2024-05-17T10:00:00Z"}}},
                       {"end", {{"dateTime", "2024-05-17T11:00:00Z"}}}}}},
                    {"@odata.deltaLink", link("/me/calendars/A/calendarView/delta?$deltatoken=t2")}}
            .dump();
    }

    // Builds an event as a user would leave it: dirty and without an external id, so the push has
    // to create it. The calendar id "A" leads to the path /calendars/A/events.
    CalendarEvent localDirty(const std::string& subject, Instant start) {
        CalendarEvent e;
        e.subject = subject;
        e.start = start;
        e.end = start + std::chrono::hours{1};
        e.eventTZ = "Europe/Berlin";
        e.sourceId = graphTwoWaySyncSid;
        e.calendarRemoteId = "A";
        e.dirty = true;
        e.modifiedPC = currentInstant();
        return e;
    }

    // "<external id> <subject>" of every stored event, in id order; an event without an id or
    // stored twice fails the test.
    std::vector<std::string> subjectsByExternalId() {
        // The dirty mark is part of the row, so a change that was not sent fails the comparison
        // too.
        std::vector<std::string> rows;
        for (const auto& [id, e] : test::eventsByExternalId(store, graphTwoWaySyncSid)) {
            rows.push_back(id + " " + e.subject + (e.dirty ? " (dirty)" : ""));
        }
        return rows;
    }

    // Leaves out the reads and the token POST, whose path starts with /common. The list keeps
    // growing over both syncs.
    std::vector<std::string> writes() const {
        std::vector<std::string> lines;
        for (const auto& r : server.requests()) {
            if (r.method != "GET" && r.path.starts_with("/v1.0/")) {
                lines.push_back(r.method + " " + r.path);
            }
        }
        return lines;
    }

    // Members are built in this order and destroyed in reverse: the store needs the directory for
    // its file, and the engine needs the store.
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
};

TEST_F(GraphTwoWaySync, PullsPushesAndFollowsTheDeltaLink) {
    store.save(localDirty("Lunch", utc(2024, 5, 17, 10)));
    // Weekly from 14 May 2024, 08:00 UTC, so 21 and 28 May follow the rule and the exception takes
    // out 28 May.
    CalendarEvent series = localDirty("Planning", utc(2024, 5, 14, 8));
    series.rrule = "FREQ=WEEKLY";
    series.rruleTZ = "Europe/Berlin";
    series.exceptionDates = {"20240528"};
    store.save(series);

    test::syncWithoutError(engine, store, graphTwoWaySyncSid);

    // "Planning" is not listed: once the series is sent, its local row is gone, and its occurrence
    // s-1 arrives with the next delta page.
    EXPECT_EQ(subjectsByExternalId(),
              (std::vector<std::string>{"e1 Review", "e2 Holiday", "e3 Lunch", "o1 Standup"}));
    // The link is kept per calendar and as a whole URL, here the one from the second page, since
    // the first page had only a nextLink.
    const auto source = store.source(graphTwoWaySyncSid);
    EXPECT_EQ(
        source->syncState,
        (std::map<std::string, std::string>{
            {"window", windowKey}, {"delta.A", link("/me/calendars/A/calendarView/delta?$deltatoken=t1")}}));
    EXPECT_EQ(store.calendars(graphTwoWaySyncSid).size(), 1u);
    const auto categories = store.categories();
    EXPECT_TRUE(std::any_of(categories.begin(), categories.end(),
                            [](const Category& c) { return c.name == "Blue" && c.color == "9DB7E8"; }));
    const auto holiday = store.event(graphTwoWaySyncSid, "e2");
    EXPECT_TRUE(holiday->allDay);
    // All-day events are stored at noon UTC of their first and last day. The server's end is
    // exclusive, so 2024-06-01 becomes 31 May, 12:00.
    EXPECT_EQ(holiday->start, utc(2024, 5, 30, 12));
    EXPECT_EQ(holiday->end, utc(2024, 5, 31, 12));
    EXPECT_EQ(store.event(graphTwoWaySyncSid, "e3")->etag, "W/\"e3-1\"");
    // The delete comes last because the id s-2 is known only after the series was created and its
    // instances were read.
    EXPECT_EQ(writes(),
              (std::vector<std::string>{"POST /v1.0/me/calendars/A/events",
                                        "POST /v1.0/me/calendars/A/events", "DELETE /v1.0/me/events/s-2"}));
    const auto firstRequests = server.requests();
    // front() and begin() + 1 below need at least one request.
    ASSERT_FALSE(firstRequests.empty());
    EXPECT_EQ(firstRequests.front().path, "/common/oauth2/v2.0/token");
    for (const auto& r : std::vector<RecordedRequest>(firstRequests.begin() + 1, firstRequests.end())) {
        EXPECT_EQ(r.header("Authorization"), "Bearer at-1") << r.path;
        EXPECT_TRUE(r.header("Prefer").value_or("").find("outlook.timezone=\"UTC\"") != std::string::npos)
            << r.path;
    }

    // The user edits one event, deletes another and changes the whole series of an occurrence.
    CalendarEvent edited = *store.event(graphTwoWaySyncSid, "e1");
    edited.subject = "Review (moved)";
    edited.dirty = true;
    edited.modifiedPC = currentInstant();
    store.save(edited);
    store.softDelete(*store.event(graphTwoWaySyncSid, "e2")->autoid);
    CalendarEvent wholeSeries = *store.event(graphTwoWaySyncSid, "o1");
    wholeSeries.subject = "Daily standup";
    // With this value as etag, the edit of o1 goes out as a PATCH of its master M instead of o1
    // itself.
    wholeSeries.etag = "series";
    wholeSeries.dirty = true;
    wholeSeries.modifiedPC = currentInstant();
    store.save(wholeSeries);
    // Taken before the second sync so that the search below skips the first sync's delta requests,
    // which have the same path.
    const std::size_t firstRun = server.requestCount();

    test::syncWithoutError(engine, store, graphTwoWaySyncSid);

    // e1 and o1 keep the local edits, as the delta page does not mention them, while the clean e3
    // takes the server's new subject.
    EXPECT_EQ(subjectsByExternalId(), (std::vector<std::string>{"e1 Review (moved)", "e3 Lunch with Sam",
                                                                "o1 Daily standup", "s-1 Planning"}));
    EXPECT_EQ(store.event(graphTwoWaySyncSid, "e1")->etag, "W/\"e1-2\"");
    // The reply to the PATCH of M supplies the etag of the occurrence's row, replacing the
    // "series" set above.
    EXPECT_EQ(store.event(graphTwoWaySyncSid, "o1")->etag, "W/\"M-2\"");
    EXPECT_EQ(store.event(graphTwoWaySyncSid, "s-1")->seriesId, "S");
    EXPECT_EQ(store.source(graphTwoWaySyncSid)->syncState.at("delta.A"),
              link("/me/calendars/A/calendarView/delta?$deltatoken=t2"));
    const auto requests = server.requests();
    const auto deltaRequest =
        std::find_if(requests.begin() + static_cast<std::ptrdiff_t>(firstRun), requests.end(),
                     [](const RecordedRequest& r) { return r.path.ends_with("/delta"); });
    ASSERT_NE(deltaRequest, requests.end());
    EXPECT_EQ(deltaRequest->query, "$deltatoken=t1");
    const auto allWrites = writes();
    // The first three writes belong to the first sync and were compared above.
    EXPECT_EQ(std::vector<std::string>(allWrites.begin() + 3, allWrites.end()),
              (std::vector<std::string>{"PATCH /v1.0/me/events/e1", "DELETE /v1.0/me/events/e2",
                                        "PATCH /v1.0/me/events/M"}));
}

} // namespace
} // namespace harbinet::graphTest

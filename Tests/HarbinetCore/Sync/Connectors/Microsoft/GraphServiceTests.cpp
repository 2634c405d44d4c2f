// Guards what a Microsoft source reads from the service as the service means it, through the
// real engine, store, OAuth session and transport against a stateful Graph mailbox on
// 127.0.0.1: a delta round that lists an item more than once, in any order, leaves its newest
// copy; a calendar removed at the service takes its events; an event keeps the zone it was made
// in, also when a change is sent back.
#include "GraphFixture.h"
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/GraphCalendarMockService.h"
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

const std::string graphServiceSid = "ms1";

Json graphEvent(const std::string& id, const std::string& subject, const char* zone = nullptr) {
    Json event = {{"id", id},
                  {"subject", subject},
                  {"start", {{"dateTime", "2024-05-20T07:00:00.0000000"}, {"timeZone", "UTC"}}},
                  {"end", {{"dateTime", "2024-05-20T08:00:00.0000000"}, {"timeZone", "UTC"}}}};
    if (zone != nullptr) {
        event["originalStartTimeZone"] = zone;
    }
    return event;
}

class GraphService : public ::testing::Test {
protected:
    GraphService() : store(dir.file("harbinet.db")), engine(store), service(utc(2024, 5, 16, 9)) {
        store.saveSource(
            Source(graphServiceSid, SourceKind::microsoft, "Work", "me@example.org", true, 15, {}));
        OAuthEndpoints endpoints;
        endpoints.microsoftLogin = server.baseUrl();
        auto secrets = std::make_shared<MemorySecretStore>(std::map<std::string, std::string>{
            {graphServiceSid + ".refresh", "r1"}, {graphServiceSid + ".account", "me@example.org"}});
        auto oauth = std::make_shared<OAuthSession>(OAuthConfig::microsoft("client-1", endpoints), secrets,
                                                    graphServiceSid, HTTP::live);
        engine.registerConnector(
            std::make_shared<GraphConnector>(
                oauth, true, ConnectorEnvironment{.clock = [] { return now; }, .zone = test::berlin()},
                GraphConnectorOptions{.graphRoot = server.url("/v1.0")}),
            graphServiceSid);
        server.on("POST", "/common/oauth2/v2.0/token",
                  ScriptedReply::json(R"({"access_token":"at-1","refresh_token":"r2","expires_in":3600})"));
        service.serve(server);
        service.addCalendar("A", "Calendar");
    }

    // "<external id> <subject> <calendar>" of every stored event, in id order.
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        for (const auto& [id, e] : test::eventsByExternalId(store, graphServiceSid)) {
            lines.push_back(id + " " + e.subject + " " + e.calendarRemoteId.value_or("-"));
        }
        return lines;
    }

    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    test::GraphCalendarMockService service;
};

// "Use delta query to track changes in Microsoft Graph data": a round may list one item more
// than once, in any order. Whatever the order, the copy with the newest lastModifiedDateTime is
// the one stored.
TEST_F(GraphService, AnItemListedTwiceInOneRoundLeavesItsNewestCopy) {
    const struct {
        const char* name;
        bool newestFirst;
    } cases[] = {{.name = "oldest first", .newestFirst = false},
                 {.name = "newest first", .newestFirst = true}};
    for (const auto& round : cases) {
        SCOPED_TRACE(round.name);
        service.put("A", graphEvent("e1", "Review"));
        test::syncWithoutError(engine, store, graphServiceSid);
        service.change("e1", "subject", "Review (draft)");
        service.change("e1", "subject", "Review (final)");
        service.listNewestFirst(round.newestFirst);
        test::syncWithoutError(engine, store, graphServiceSid);
        EXPECT_EQ(rows(), std::vector<std::string>{"e1 Review (final) A"});
    }
}

// A calendar deleted at the service (or no longer shared) leaves /me/calendars; its events go
// with it, the other calendars' stay, and the source says so once.
TEST_F(GraphService, ACalendarRemovedAtTheServiceTakesItsEvents) {
    service.addCalendar("B", "Team");
    service.put("A", graphEvent("a1", "Review"));
    service.put("B", graphEvent("b1", "Offsite"));
    service.put("B", graphEvent("b2", "Planning"));
    test::syncWithoutError(engine, store, graphServiceSid);
    ASSERT_EQ(rows(), (std::vector<std::string>{"a1 Review A", "b1 Offsite B", "b2 Planning B"}));

    service.removeCalendar("B");
    engine.sync(graphServiceSid);
    EXPECT_EQ(rows(), std::vector<std::string>{"a1 Review A"});
    EXPECT_EQ(store.source(graphServiceSid)->lastError,
              "The calendar \u201CTeam\u201D was removed from Microsoft 365 / Outlook.com, and its events "
              "with it.");
    EXPECT_EQ(store.calendars(graphServiceSid).size(), 1u);

    test::syncWithoutError(engine, store, graphServiceSid);
    EXPECT_EQ(rows(), std::vector<std::string>{"a1 Review A"});
}

// The event resource's "originalStartTimeZone" is the zone the event was made in, a Windows
// name or an IANA one ("tzone://Microsoft/Custom" for a custom zone of desktop Outlook). The
// event keeps it, and a change sent back names it, so its local times stay where they were.
TEST_F(GraphService, EventsKeepTheZoneTheyWereMadeIn) {
    const struct {
        const char* id;
        const char* graphZone;
        const char* stored;
        const char* sent; // the zone of the PATCH's start
    } cases[] = {
        {.id = "w1",
         .graphZone = "Pacific Standard Time",
         .stored = "America/Los_Angeles",
         .sent = "America/Los_Angeles"},
        {.id = "w2", .graphZone = "Tokyo Standard Time", .stored = "Asia/Tokyo", .sent = "Asia/Tokyo"},
        {.id = "i1",
         .graphZone = "America/New_York",
         .stored = "America/New_York",
         .sent = "America/New_York"},
        {.id = "c1",
         .graphZone = "tzone://Microsoft/Custom",
         .stored = "Europe/Berlin",
         .sent = "Europe/Berlin"},
        {.id = "n1", .graphZone = nullptr, .stored = "Europe/Berlin", .sent = "Europe/Berlin"},
    };
    for (const auto& c : cases) {
        service.put("A", graphEvent(c.id, "Call", c.graphZone));
    }
    test::syncWithoutError(engine, store, graphServiceSid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto row = *store.event(graphServiceSid, c.id);
        EXPECT_EQ(row.eventTZ, c.stored);
        row.subject = "Call (moved)";
        row.dirty = true;
        row.modifiedPC = currentInstant();
        store.save(row);
    }
    test::syncWithoutError(engine, store, graphServiceSid);
    // A change of the subject alone sends no times: the event keeps its zone at the service.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Json event = *service.event(c.id);
        EXPECT_EQ(event.at("subject"), "Call (moved)");
        EXPECT_EQ(event.value("originalStartTimeZone", ""), c.graphZone == nullptr ? "" : c.graphZone);
        EXPECT_EQ(event.at("start").at("dateTime"), "2024-05-20T07:00:00.0000000");
    }

    // A change of the times names the zone the event keeps here.
    for (const auto& c : cases) {
        auto row = *store.event(graphServiceSid, c.id);
        row.start += std::chrono::hours{1};
        row.end += std::chrono::hours{1};
        row.dirty = true;
        row.modifiedPC = currentInstant();
        store.save(row);
    }
    test::syncWithoutError(engine, store, graphServiceSid);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Json event = *service.event(c.id);
        EXPECT_EQ(event.value("originalStartTimeZone", ""), c.sent);
        EXPECT_EQ(event.at("start").at("dateTime"), "2024-05-20T08:00:00.0000000");
    }
}

} // namespace
} // namespace harbinet::graphTest

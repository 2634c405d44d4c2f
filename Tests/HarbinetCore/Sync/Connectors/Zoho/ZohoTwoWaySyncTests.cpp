// A Zoho CRM source synced both ways through the real sync engine, store, OAuth session and
// HTTP transport against a small Zoho service on 127.0.0.1: the first pull of both modules,
// local edits pushed (a change, a deletion, a new call, a new all-day event), edits and a
// deletion made on Zoho pulled with the watermarks, nothing lost or doubled on either side;
// and a delete that Zoho refuses keeps the event and says why.
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TestTimes.h"
#include "Support/TwoWaySyncFixture.h"
#include "Support/ZohoCrmMockService.h"
#include "Sync/Connectors/Zoho/ZohoConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;
using namespace std::chrono_literals;

// The service's side: the modules' API over records stamped with the real time of their last
// change, and the token endpoint that names this server as the account's API domain.
class ZohoService : public test::ZohoCrmMockService {
public:
    static constexpr const char* accessToken = "zoho-access";

    explicit ZohoService(test::MockHttpServer& server)
        : ZohoCrmMockService({[](const RecordedRequest& request) {
                                  return request.header("Authorization") ==
                                         std::string("Bearer ") + accessToken;
                              },
                              [](int n) { return "Z" + std::to_string(n); }, currentInstant}) {
        server.onRequest("POST", "/oauth/v2/token", [base = server.baseUrl()](const RecordedRequest&) {
            return ScriptedReply::json(
                Json{{"access_token", accessToken}, {"api_domain", base}, {"expires_in", 3600}}.dump());
        });
        serve(server);
    }

    void removeRemotely(const std::string& module, const std::string& id) { remove(module, id); }
};

class ZohoTwoWaySync : public test::TwoWaySyncFixture {
protected:
    ZohoTwoWaySync()
        : TwoWaySyncFixture(Source("zoho-1", SourceKind::zoho, "Zoho CRM", "", true, 15)), service(server) {
        // What the sign-in stored: the refresh token and the account's data centre.
        secrets->set("stored-refresh", sid + ".refresh");
        secrets->set(server.baseUrl(), sid + ".api_domain");
        // Built the way the application builds it, with every Zoho address on this server.
        OAuthEndpoints endpoints;
        endpoints.zohoAccounts = server.baseUrl();
        endpoints.zohoApi = server.baseUrl();
        endpoints.zohoApiHosts = {server.baseUrl()};
        const auto clients =
            ClientConfiguration::parse("HBT_ZOHO_CLIENT_ID = cid\nHBT_ZOHO_CLIENT_SECRET = secret\n"
                                       "HBT_ZOHO_SCOPES = ZohoCRM.modules.ALL\n");
        connector = ZohoConnector::make(clients, secrets, sid,
                                        ConnectorEnvironment{.zone = test::berlin(), .transport = HTTP::live},
                                        endpoints);
        engine.registerConnector(connector, sid);
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    ZohoService service;
    std::shared_ptr<ZohoConnector> connector;
};

using test::utc;

TEST_F(ZohoTwoWaySync, PullEditPushPullLosesAndDoublesNothing) {
    service.put("Events", {{"id", "E1"},
                           {"Event_Title", "Kickoff"},
                           {"Venue", "Room 4"},
                           {"Start_DateTime", "2024-06-10T10:00:00+02:00"},
                           {"End_DateTime", "2024-06-10T11:00:00+02:00"}});
    service.put("Events", {{"id", "E2"},
                           {"Event_Title", "Offsite"},
                           {"All_day", true},
                           {"Start_DateTime", "2024-06-12T00:00:00+02:00"},
                           {"End_DateTime", "2024-06-13T23:59:59+02:00"}});
    service.put("Events", {{"id", "E3"},
                           {"Event_Title", "Review"},
                           {"Start_DateTime", "2024-06-14T09:00:00+02:00"},
                           {"End_DateTime", "2024-06-14T09:30:00+02:00"}});
    service.put("Calls", {{"id", "C1"},
                          {"Subject", "Call Ann"},
                          {"Call_Start_Time", "2024-06-11T15:00:00+02:00"},
                          {"Call_Duration", "05:30"}});

    // 1. The first pull reads both modules whole (two pages of Events) and keeps their watermarks.
    runSync();
    ASSERT_EQ(store.events(sid).size(), 4u);
    const auto offsite = bySubject("Offsite");
    ASSERT_TRUE(offsite);
    EXPECT_TRUE(offsite->allDay);
    EXPECT_EQ(offsite->start, utc(2024, 6, 12, 12));
    EXPECT_EQ(offsite->end, utc(2024, 6, 13, 12));
    const auto callAnn = bySubject("Call Ann");
    ASSERT_TRUE(callAnn);
    EXPECT_EQ(callAnn->calendarRemoteId, "Calls");
    EXPECT_EQ(callAnn->end - callAnn->start, 330s);
    const auto state = store.source(sid)->syncState;
    EXPECT_TRUE(state.contains("since.Events") && state.contains("since.Calls"));

    // 2. Local edits: a change, a deletion, a new call and a new all-day event.
    auto kickoff = *bySubject("Kickoff");
    kickoff.subject = "Kickoff (moved)";
    kickoff.start += 1h;
    kickoff.end += 1h;
    kickoff.dirty = true;
    kickoff.modifiedPC = currentInstant();
    store.save(kickoff);
    store.softDelete(*callAnn->autoid);
    CalendarEvent callBob("Call Bob", utc(2024, 6, 15, 8), utc(2024, 6, 15, 8, 15), false);
    callBob.sourceId = sid;
    callBob.calendarRemoteId = "Calls";
    callBob.dirty = true;
    store.save(callBob);
    CalendarEvent holiday("Holiday", utc(2024, 6, 20, 12), utc(2024, 6, 21, 12), true);
    holiday.sourceId = sid;
    holiday.calendarRemoteId = "Events";
    holiday.dirty = true;
    store.save(holiday);
    runSync();
    EXPECT_TRUE(store.dirtyEvents(sid).empty());

    EXPECT_EQ(service.record("Events", "E1")->at("Event_Title"), "Kickoff (moved)");
    EXPECT_EQ(service.record("Events", "E1")->at("Start_DateTime"), "2024-06-10T11:00:00+02:00");
    EXPECT_FALSE(service.record("Calls", "C1"));
    const auto bob = service.bySubject("Calls", "Call Bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->at("Call_Duration"), "15:00");
    EXPECT_EQ(bob->at("Call_Start_Time"), "2024-06-15T10:00:00+02:00");
    const auto holidayRecord = service.bySubject("Events", "Holiday");
    ASSERT_TRUE(holidayRecord);
    EXPECT_EQ(holidayRecord->at("All_day"), true);
    EXPECT_EQ(holidayRecord->at("Start_DateTime"), "2024-06-20T00:00:00+02:00");
    EXPECT_EQ(holidayRecord->at("End_DateTime"), "2024-06-21T23:59:59+02:00");
    EXPECT_EQ(bySubject("Call Bob")->externalId, bob->at("id"));

    // 3. Zoho's side changes: one record renamed, one deleted. The next pull asks with the
    //    watermarks and reads the deletion.
    service.put("Events", {{"id", "E2"}, {"Event_Title", "Offsite (two days)"}});
    service.removeRemotely("Events", "E3");
    const std::size_t before = server.requestCount();
    runSync();
    bool askedSince = false;
    bool askedDeletions = false;
    const auto requests = server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
        askedSince |=
            requests[i].path == "/crm/v2/Events" && requests[i].header("If-Modified-Since").has_value();
        askedDeletions |= requests[i].path == "/crm/v2/Events/deleted";
    }
    EXPECT_TRUE(askedSince);
    EXPECT_TRUE(askedDeletions);

    // Nothing lost or doubled here...
    std::vector<std::string> subjects;
    for (const auto& [id, event] : test::eventsByExternalId(store, sid)) {
        subjects.push_back(event.subject);
        EXPECT_FALSE(event.dirty) << event.subject;
    }
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"Call Bob", "Holiday", "Kickoff (moved)", "Offsite (two days)"}));
    // ...nor there.
    EXPECT_EQ(service.size("Events"), 3u);
    EXPECT_EQ(service.size("Calls"), 1u);
}

TEST_F(ZohoTwoWaySync, ADeleteZohoRefusesKeepsTheEventAndSaysWhy) {
    service.put("Events", {{"id", "E1"},
                           {"Event_Title", "Board meeting"},
                           {"Start_DateTime", "2024-06-10T10:00:00+02:00"},
                           {"End_DateTime", "2024-06-10T11:00:00+02:00"}});
    runSync();
    service.refuseDeleting("E1");
    store.softDelete(*bySubject("Board meeting")->autoid);

    engine.sync(sid);

    EXPECT_EQ(store.source(sid)->lastError, "Zoho didn't delete “Board meeting” (the record is locked).");
    const auto kept = bySubject("Board meeting");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->deleted);
    EXPECT_TRUE(kept->dirty);
    EXPECT_TRUE(service.record("Events", "E1"));
}

} // namespace
} // namespace harbinet

// A HubSpot source signed in through the helper page and synced both ways through the real
// sync engine, store and HTTP transport against a small HubSpot service on 127.0.0.1: the
// first pull (over several pages), local edits pushed (a change, a deletion, a new call), our
// own edits read back, another user's edits and deletions pulled, an expired token renewed,
// and nothing lost or doubled on either side.
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/HubSpotCrmMockService.h"
#include "Support/TempDir.h"
#include "Support/TwoWaySyncFixture.h"
#include "Sync/Connectors/HubSpot/HubSpotConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/Transport/HTTP.h"
#include "Util/DayKey.h"
#include "Util/UrlEncoding.h"

#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;
using namespace std::chrono_literals;

// The service's side: the CRM object API over its records, whose access token is the one this
// service last handed out, a token endpoint and the sign-in helper. Another user's edits are
// made directly on the records.
class HubSpotService : public test::HubSpotCrmMockService {
public:
    explicit HubSpotService(test::MockHttpServer& server)
        : HubSpotCrmMockService({[this](const RecordedRequest& request) { return authorised(request); },
                                 [](int n) { return std::to_string(1000 + n); },
                                 1714557600000, {}}) { // 2024-05-01T10:00:00Z
        serve(server);
        server.onRequest("POST", "/oauth/v1/token",
                         [this](const RecordedRequest& request) { return token(request); });
        server.onRequest("GET", "/admin/hubspot-not-oob.php",
                         [this](const RecordedRequest& request) { return helper(request); });
    }

    void expireTokens() {
        std::lock_guard lock(mutex_);
        token_ = "expired";
    }
    int refreshes() const {
        std::lock_guard lock(mutex_);
        return refreshes_;
    }
    bool helperCleared() const {
        std::lock_guard lock(mutex_);
        return helperCleared_;
    }

private:
    bool authorised(const RecordedRequest& request) const {
        std::lock_guard lock(mutex_);
        return request.header("Authorization") == "Bearer " + token_;
    }

    ScriptedReply token(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const auto form = urlEncoding::parseQuery(request.body);
        if (urlEncoding::firstValue(form, "refresh_token") != "rt-1" ||
            urlEncoding::firstValue(form, "client_id") != "cid") {
            return ScriptedReply::json(R"({"error":"invalid_grant"})", 400);
        }
        token_ = "at-" + std::to_string(++refreshes_ + 1);
        return ScriptedReply::json(Json{{"access_token", token_}, {"expires_in", 1800}}.dump());
    }

    // The helper answers "not yet" once, then hands over the sign-in's tokens.
    ScriptedReply helper(const RecordedRequest& request) {
        std::lock_guard lock(mutex_);
        const auto query = urlEncoding::parseQuery(request.query);
        const auto action = urlEncoding::firstValue(query, "action");
        if (action == "del") {
            helperCleared_ = true;
            return ScriptedReply::text("");
        }
        if (helperPolls_++ == 0) {
            return ScriptedReply::text("", 202);
        }
        token_ = "at-1";
        return ScriptedReply::json(R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":"1800"})");
    }

    mutable std::mutex mutex_;
    std::string token_ = "none yet";
    int refreshes_ = 0;
    int helperPolls_ = 0;
    bool helperCleared_ = false;
};

class HubSpotTwoWaySync : public test::TwoWaySyncFixture {
protected:
    HubSpotTwoWaySync()
        : TwoWaySyncFixture(Source("hubspot-1", SourceKind::hubspot, "HubSpot", "", true, 5)),
          service(server) {
        endpoints.hubspotApi = server.baseUrl();
        endpoints.hubspotApp = server.baseUrl();
        connector = HubSpotConnector::make(clients, secrets, sid,
                                           ConnectorEnvironment{.transport = HTTP::live}, endpoints);
        engine.registerConnector(connector, sid);
    }

    // What the settings pane does: a session of its own over the same secrets, the browser
    // standing in as a function that only records the page.
    void signIn() {
        const auto paneSession = HubSpotConnector::session(clients, secrets, sid, HTTP::live, endpoints);
        HubSpotConnector::SignInOptions options;
        options.helperPage = server.url("/admin/hubspot-not-oob.php");
        options.sleeper = [](Milliseconds) { return true; };
        HubSpotConnector::signIn(
            *paneSession, HTTP::live, [this](const std::string& address) { opened = address; }, 60s, 2s,
            options);
    }

    // Every local event as "<calendar>/<subject>", checking each is clean and has an id.
    std::multiset<std::string> local() {
        std::multiset<std::string> titles;
        std::set<std::string> ids;
        for (const auto& event : store.events(sid)) {
            EXPECT_TRUE(event.externalId && !event.externalId->empty()) << event.subject;
            EXPECT_FALSE(event.dirty) << event.subject;
            ids.insert(event.calendarRemoteId.value_or("?") + "/" + event.externalId.value_or(""));
            titles.insert(event.calendarRemoteId.value_or("?") + "/" + event.subject);
        }
        EXPECT_EQ(ids.size(), titles.size()) << "two local events share a record";
        return titles;
    }

    const ClientConfiguration clients =
        ClientConfiguration::parse("HBT_HUBSPOT_CLIENT_ID = cid\nHBT_HUBSPOT_CLIENT_SECRET = "
                                   "secret\nHBT_HUBSPOT_REDIRECT = https://r.test/\n");
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    HubSpotService service;
    OAuthEndpoints endpoints;
    std::shared_ptr<HubSpotConnector> connector;
    std::string opened;
};

TEST_F(HubSpotTwoWaySync, PullEditPushPullLosesAndDoublesNothing) {
    const auto meeting = [](const std::string& title, const std::string& startTime) {
        return Json{{"hs_meeting_title", title},
                    {"hs_meeting_start_time", startTime},
                    {"hs_meeting_end_time", startTime.substr(0, 11) + "23:00:00Z"}};
    };
    const std::string kickoff = service.put("meetings", meeting("Kickoff", "2024-05-06T09:00:00Z"));
    const std::string review = service.put("meetings", meeting("Review", "2024-05-07T09:00:00Z"));
    service.put("meetings", meeting("Retro", "2024-05-08T09:00:00Z"));
    const std::string intro = service.put("calls", {{"hs_call_title", "Intro"},
                                                    {"hs_timestamp", "2024-05-06T14:00:00Z"},
                                                    {"hs_call_duration", "600000"}});

    // 0. Without a sign-in the source fails with the session's text.
    engine.sync(sid);
    EXPECT_EQ(store.source(sid)->lastError, "Sign in to sync.");

    // 1. The sign-in through the helper, then the first pull over every page.
    signIn();
    EXPECT_EQ(opened.rfind(server.url("/admin/hubspot-not-oob.php?action=add&state=qmhub-"), 0), 0u)
        << opened;
    EXPECT_TRUE(service.helperCleared());
    runSync();
    EXPECT_EQ(local(), (std::multiset<std::string>{"meetings/Kickoff", "meetings/Review", "meetings/Retro",
                                                   "calls/Intro"}));
    EXPECT_EQ(bySubject("Intro")->end - bySubject("Intro")->start, 900s);
    EXPECT_EQ(store.calendars(sid).size(), 2u);

    // 2. Local edits: a change, a deletion and a new call, pushed after an incremental pull.
    auto changed = *bySubject("Kickoff");
    changed.subject = "Kickoff (moved)";
    changed.start += 1h;
    changed.dirty = true;
    changed.modifiedPC = currentInstant();
    store.save(changed);
    store.softDelete(*bySubject("Review")->autoid);
    CalendarEvent call("Follow-up", changed.start + 24h, changed.start + 24h + 30min, false);
    call.sourceId = sid;
    call.calendarRemoteId = "calls";
    call.note = "Ask about pricing";
    call.dirty = true;
    store.save(call);
    runSync();
    EXPECT_TRUE(store.dirtyEvents(sid).empty());
    EXPECT_EQ(service.record("meetings", kickoff)->properties["hs_meeting_title"], "Kickoff (moved)");
    EXPECT_TRUE(service.record("meetings", review)->archivedAt);
    const auto followUp = bySubject("Follow-up");
    ASSERT_TRUE(followUp && followUp->externalId);
    const auto created = service.record("calls", *followUp->externalId);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->properties["hs_call_duration"], "1800000");
    EXPECT_EQ(created->properties["hs_call_body"], "Ask about pricing");

    // 3. Another user renames the call and deletes a meeting; the token has expired meanwhile.
    service.put("calls", {{"hs_call_title", "Intro (done)"}}, intro);
    service.archive("meetings", *bySubject("Retro")->externalId);
    service.expireTokens();
    runSync();
    EXPECT_EQ(service.refreshes(), 2); // the connector's session once at first use, once now

    // Nothing lost or doubled on either side, our own edits read back as they were sent.
    const std::multiset<std::string> expected{"meetings/Kickoff (moved)", "calls/Intro (done)",
                                              "calls/Follow-up"};
    EXPECT_EQ(local(), expected);
    EXPECT_EQ(service.active(), expected);
    EXPECT_EQ(bySubject("Kickoff (moved)")->start, changed.start);
    EXPECT_EQ(bySubject("Follow-up")->end - bySubject("Follow-up")->start, 30min);
    EXPECT_EQ(bySubject("Follow-up")->note, "Ask about pricing");

    // 4. Nothing changed anywhere: the same three records stay, nothing is written.
    const auto before = store.events(sid);
    runSync();
    EXPECT_EQ(local(), expected);
    EXPECT_EQ(store.events(sid).size(), before.size());
}

TEST_F(HubSpotTwoWaySync, AllDayEventsGoOutAsWholeLocalDaysAndComeBackAllDay) {
    // The user is in New York, on this computer and on a second one that syncs the same account.
    const auto newYork = [&] {
        return std::make_shared<HubSpotConnector>(
            HubSpotConnector::session(clients, secrets, sid, HTTP::live, endpoints),
            ConnectorEnvironment{.zone = Calendar::named("America/New_York")},
            HubSpotConnector::Options{.apiHost = server.baseUrl()});
    };
    signIn();
    engine.registerConnector(newYork(), sid);
    runSync();

    CalendarEvent offsite("Offsite", DayKey{20240509}.noonUTC(), DayKey{20240510}.noonUTC(), true);
    offsite.sourceId = sid;
    offsite.calendarRemoteId = "meetings";
    offsite.dirty = true;
    store.save(offsite);
    runSync();
    const auto records = service.records("meetings");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].properties.at("hs_meeting_start_time"), "2024-05-09T04:00:00Z");
    EXPECT_EQ(records[0].properties.at("hs_meeting_end_time"), "2024-05-11T04:00:00Z");

    runSync(); // the record read back
    test::TempDir otherDir;
    CalendarStore other(otherDir.file("harbinet.db"));
    SyncEngine otherEngine(other);
    other.saveSource(Source(sid, SourceKind::hubspot, "HubSpot", "", true, 5));
    otherEngine.registerConnector(newYork(), sid);
    otherEngine.sync(sid);
    EXPECT_EQ(other.source(sid)->lastError, std::nullopt);
    for (CalendarStore* copy : {&store, &other}) {
        const auto events = copy->events(sid);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_TRUE(events[0].allDay);
        EXPECT_EQ(events[0].start, DayKey{20240509}.noonUTC());
        EXPECT_EQ(events[0].end, DayKey{20240510}.noonUTC());
    }
}

} // namespace
} // namespace harbinet

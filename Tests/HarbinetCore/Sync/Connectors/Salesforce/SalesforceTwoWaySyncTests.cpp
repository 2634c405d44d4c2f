// A Salesforce source synced both ways through the real sync engine, store, OAuth session and
// HTTP transport against a small Salesforce org on 127.0.0.1: the first pull of the window
// page by page (series masters and old events left out), local edits pushed (a change, a
// deletion, a new timed event with an alarm, a new all-day event), edits and a deletion made
// in the org pulled from the saved point, nothing lost or doubled on either side.
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/SalesforceOrgMockService.h"
#include "Support/SyncRuns.h"
#include "Support/TwoWaySyncFixture.h"
#include "Sync/Connectors/Salesforce/SalesforceConnector.h"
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

std::string salesforceTwoWaySyncOrgTime(Instant t) {
    return test::SalesforceOrgMockService::orgTime(t);
}

// The org's side: the data API over Event records stamped with the real time of their last
// change, and the token endpoint that names this server as the org's instance.
class SalesforceOrg : public test::SalesforceOrgMockService {
public:
    static constexpr const char* accessToken = "sf-access";

    explicit SalesforceOrg(test::MockHttpServer& server)
        : SalesforceOrgMockService({[](const RecordedRequest& request) {
                                        return request.header("Authorization") ==
                                               std::string("Bearer ") + accessToken;
                                    },
                                    [](int n) { return "00U" + std::to_string(n); }, currentInstant}) {
        server.onRequest("POST", "/services/oauth2/token", [base = server.baseUrl()](const RecordedRequest&) {
            return ScriptedReply::json(Json{{"access_token", accessToken}, {"instance_url", base}}.dump());
        });
        serve(server);
    }

    void removeRemotely(const std::string& id) { remove(id); }
};

class SalesforceTwoWaySync : public test::TwoWaySyncFixture {
protected:
    SalesforceTwoWaySync()
        : TwoWaySyncFixture(Source("salesforce-1", SourceKind::salesforce, "Salesforce", "", true, 15)),
          org(server) {
        // What the sign-in stored: the refresh token and the org's instance.
        secrets->set("stored-refresh", sid + ".refresh");
        secrets->set(server.baseUrl(), sid + ".instance_url");
        // Built the way the application builds it, with the login address on this server.
        OAuthEndpoints endpoints;
        endpoints.salesforceLogin = server.baseUrl();
        const auto clients = ClientConfiguration::parse(
            "HBT_SALESFORCE_CLIENT_ID = cid\nHBT_SALESFORCE_CLIENT_SECRET = secret\n");
        connector = SalesforceConnector::make(
            clients, secrets, sid,
            ConnectorEnvironment{.clock = [this] { return currentInstant() + ahead; },
                                 .zone = *Calendar::named("America/Chicago"),
                                 .transport = HTTP::live},
            endpoints);
        engine.registerConnector(connector, sid);
    }

    std::chrono::hours ahead{0}; // how far the connector's clock runs ahead of the real one
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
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
             {"StartDateTime", salesforceTwoWaySyncOrgTime(meetingStart)},
             {"EndDateTime", salesforceTwoWaySyncOrgTime(meetingStart + 1h)},
             {"IsReminderSet", true},
             {"ReminderDateTime", salesforceTwoWaySyncOrgTime(meetingStart - 15min)},
             {"ShowAs", "Busy"}});
    org.put({{"Subject", "Offsite"},
             {"IsAllDayEvent", true},
             {"ActivityDate", SalesforceConnector::dayText(offsiteDay)},
             {"DurationInMinutes", 2880},
             {"IsReminderSet", true},
             {"ReminderDateTime", salesforceTwoWaySyncOrgTime(offsiteMidnight + 8h)}});
    org.put({{"Subject", "Call Ann"},
             {"StartDateTime", salesforceTwoWaySyncOrgTime(meetingStart + 2h)},
             {"DurationInMinutes", 15}});
    const std::string lastYear = salesforceTwoWaySyncOrgTime(meetingStart - 24h * 400);
    org.put({{"Subject", "Long ago"}, {"StartDateTime", lastYear}, {"LastModifiedDate", lastYear}});
    org.put({{"Subject", "Weekly (series)"},
             {"IsRecurrence", true},
             {"StartDateTime", salesforceTwoWaySyncOrgTime(meetingStart)}});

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
    EXPECT_NE(org.queries().back().find("SystemModstamp > "), std::string::npos);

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

// Salesforce's "System Fields": a change by an automated process (a flow, a trigger) moves
// "SystemModstamp" but not "LastModifiedDate", and SystemModstamp is the field to replicate by.
// A change made either way reaches the store on the next pull, and the saved point keeps its form.
TEST_F(SalesforceTwoWaySync, ChangesByUsersAndByAutomatedProcessesAreBothPulled) {
    const date::sys_days today = std::chrono::floor<date::days>(currentInstant());
    const Instant start = Instant{today + date::days{3}} + 15h;
    const struct {
        const char* name;
        bool automated;
    } cases[] = {{.name = "user", .automated = false}, {.name = "flow", .automated = true}};
    for (const auto& change : cases) {
        SCOPED_TRACE(change.name);
        const std::string id = org.put({{"Subject", std::string("Review ") + change.name},
                                        {"StartDateTime", salesforceTwoWaySyncOrgTime(start)},
                                        {"DurationInMinutes", 30}});
        runSync();
        const std::string subject = std::string("Review (") + change.name + ")";
        if (change.automated) {
            org.changeBySystem(id, "Subject", subject);
        } else {
            org.put({{"Id", id}, {"Subject", subject}});
        }
        runSync();
        ASSERT_TRUE(store.event(sid, id));
        EXPECT_EQ(store.event(sid, id)->subject, subject);
        const auto state = store.source(sid)->syncState;
        EXPECT_TRUE(SalesforceConnector::date(state.at("since"))) << state.at("since");
        EXPECT_EQ(state.at("since").size(), std::string("2025-03-04T15:00:00Z").size());
    }
}

// "sObject Get Deleted" returns only records the user has access to: an event handed to an
// owner the user cannot see drops out of every query and is never listed as deleted. The
// complete listing of the window, read once a day, removes every record it no longer returns,
// while records still in view stay and a deletion is read from the saved point as before.
TEST_F(SalesforceTwoWaySync, RecordsThatLeaveTheUsersViewGoAtTheNextCompleteListing) {
    const date::sys_days today = std::chrono::floor<date::days>(currentInstant());
    const Instant start = Instant{today + date::days{5}} + 15h;
    const auto event = [&](const char* subject) {
        return org.put({{"Subject", subject},
                        {"StartDateTime", salesforceTwoWaySyncOrgTime(start)},
                        {"DurationInMinutes", 30}});
    };
    enum class Fate { stays, hidden, deleted };
    const struct {
        std::string id;
        Fate fate;
        bool storedAfterNextPull; // before the next complete listing
    } cases[] = {
        {.id = event("Stays"), .fate = Fate::stays, .storedAfterNextPull = true},
        {.id = event("Handed over"), .fate = Fate::hidden, .storedAfterNextPull = true},
        {.id = event("Deleted"), .fate = Fate::deleted, .storedAfterNextPull = false},
    };
    runSync();
    for (const auto& record : cases) {
        if (record.fate == Fate::hidden) {
            org.hide(record.id);
        } else if (record.fate == Fate::deleted) {
            org.removeRemotely(record.id);
        }
    }
    runSync();
    for (const auto& record : cases) {
        EXPECT_EQ(store.event(sid, record.id).has_value(), record.storedAfterNextPull) << record.id;
    }
    ahead = SalesforceConnector::fullListingEvery + std::chrono::hours{1};
    runSync();
    EXPECT_NE(org.queries().back().find("StartDateTime >= "), std::string::npos) << org.queries().back();
    for (const auto& record : cases) {
        EXPECT_EQ(store.event(sid, record.id).has_value(), record.fate == Fate::stays) << record.id;
    }
}

} // namespace
} // namespace harbinet

// Guards whole syncs of a Google source through the real engine, the real HTTP transport and a
// temporary store, against a small stateful stand-in for the calendar service on 127.0.0.1:
// a first load, local edits pushed, changes made at the service pulled back, with nothing lost
// or doubled on either side; and a conflict (412) that the engine resolves by taking the
// service's copy, so the next edit goes through instead of failing for ever. A pull that would
// hold more changes than one pull may ends with a plain error before anything is merged, and
// keeps the saved point, so the next pull with room reads every change.
#include "GoogleTestSession.h"
#include "Store/CalendarStore.h"
#include "Support/GoogleCalendarMockService.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"
#include "Util/DayKey.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::RecordedRequest;
using test::ScriptedReply;

const std::string googleTwoWaySyncSid = "g1";
const std::string calendarId = test::GoogleCalendarMockService::calendarId;

using test::utc;

// The service as far as the connector uses it, taking the test session's token. Its changes
// are stamped in early March 2026, a minute apart; events inserted without an id of their own
// would be n1, n2...
test::GoogleCalendarMockService::Options serviceOptions() {
    return {[](const RecordedRequest& r) {
                return r.header("Authorization") == std::string("Bearer ") + test::googleTestToken;
            },
            [](int n) { return "n" + std::to_string(n); }, utc(2026, 3, 1)};
}

// The live events of the service as "id|summary", sorted.
std::vector<std::string> liveSubjects(const test::GoogleCalendarMockService& service) {
    std::vector<std::string> subjects;
    for (const auto& event : service.live()) {
        subjects.push_back(event.value("id", "") + "|" + event.value("summary", ""));
    }
    std::sort(subjects.begin(), subjects.end());
    return subjects;
}

Json timed(const std::string& id, const std::string& summary, const char* start, const char* end) {
    return {{"id", id},
            {"summary", summary},
            {"start", {{"dateTime", start}, {"timeZone", "America/New_York"}}},
            {"end", {{"dateTime", end}, {"timeZone", "America/New_York"}}}};
}

class GoogleTwoWaySync : public ::testing::Test {
protected:
    GoogleTwoWaySync() : store(dir.file("harbinet.db")), engine(store), service(serviceOptions()) {
        service.serve(server);
        store.saveSource(Source(googleTwoWaySyncSid, SourceKind::google, "Google", "", true, 15));
        connect({});
    }

    // Registers the source's connector, reading `clock` for "now" (empty: the system clock), that
    // holds at most `recordsPerPull` changes in one pull.
    void connect(GoogleConnector::Clock clock, std::size_t recordsPerPull = ConnectorEnvironment{}.recordsPerPull) {
        engine.registerConnector(
            std::make_shared<GoogleConnector>(
                test::googleTestSession(HTTP::live, secrets, googleTwoWaySyncSid, server.baseUrl()), true,
                ConnectorEnvironment{.clock = std::move(clock),
                                     .zone = Calendar::named("America/New_York"),
                                     .recordsPerPull = recordsPerPull},
                GoogleConnector::Options{.api = server.url("/calendar/v3/")}),
            googleTwoWaySyncSid);
    }

    // Every row of the source as "externalId|subject|dirty or clean|exception dates|parent's
    // externalId", sorted.
    std::vector<std::string> rows() {
        const auto events = store.events(googleTwoWaySyncSid, true);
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
        auto row = *store.event(googleTwoWaySyncSid, externalId);
        row.subject = subject;
        row.dirty = true;
        row.modifiedPC = utc(2026, 3, 20);
        store.save(row);
    }

    std::optional<std::string> lastError() { return store.source(googleTwoWaySyncSid)->lastError; }

    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    test::GoogleCalendarMockService service;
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
    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1_20260310T140000Z|Standup (moved)|clean||e1",
                                                "e1|Standup|clean|20260317|", "e2|Lunch|clean||",
                                                "e3|Trip|clean||"}));
    EXPECT_EQ(secrets->get("g1.account"), "me@example.org");

    // Local changes: an edit, a new event and a deletion.
    editLocally("e2", "Lunch with Sam");
    CalendarEvent dentist("Dentist", utc(2026, 3, 18, 13), utc(2026, 3, 18, 14), false);
    dentist.sourceId = googleTwoWaySyncSid;
    dentist.calendarRemoteId = calendarId;
    dentist.dirty = true;
    store.save(dentist);
    store.softDelete(store.event(googleTwoWaySyncSid, "e3")->id());

    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    // A new event is inserted under an id chosen here (base32hex), kept as its external id.
    const std::string dentistId =
        test::eventBySubject(store, googleTwoWaySyncSid, "Dentist")->externalId.value_or("-");
    EXPECT_EQ(dentistId.size(), 26u);
    const auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(rows(), sorted({"e1_20260310T140000Z|Standup (moved)|clean||e1", "e1|Standup|clean|20260317|",
                              "e2|Lunch with Sam|clean||", dentistId + "|Dentist|clean||"}));
    EXPECT_EQ(liveSubjects(service), sorted({"e1_20260310T140000Z|Standup (moved)", "e1|Standup",
                                             "e2|Lunch with Sam", dentistId + "|Dentist"}));
    EXPECT_EQ(store.event(googleTwoWaySyncSid, "e2")->etag, service.event("e2").at("etag"));

    // Changes at the service: the series renamed, its moved occurrence cancelled.
    service.change("e1", "summary", "Team standup");
    service.change("e1_20260310T140000Z", "status", "cancelled");

    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), sorted({"e1|Team standup|clean|20260317,20260310|", "e2|Lunch with Sam|clean||",
                              dentistId + "|Dentist|clean||"}));

    // Nothing left to do: a further sync changes nothing on either side.
    EXPECT_FALSE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(service.inserts(), 1);
    EXPECT_EQ(test::eventsByExternalId(store, googleTwoWaySyncSid).size(),
              3u); // fails on a doubled or id-less row
}

TEST_F(GoogleTwoWaySync, AFullLoadOverManyPagesKeepsTheQueryOfItsFirstPage) {
    // A slow load: every reading of the clock is a second later than the one before, so each
    // page is asked for at a different second.
    auto ticks = std::make_shared<int>(0);
    connect([ticks] { return utc(2026, 3, 15, 10) + std::chrono::seconds{++*ticks}; });
    for (int n = 1; n <= 5; ++n) {
        const std::string day = "2026-03-1" + std::to_string(n);
        service.put(timed("e" + std::to_string(n), "Meeting " + std::to_string(n),
                          (day + "T14:00:00Z").c_str(), (day + "T15:00:00Z").c_str()));
    }

    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(test::eventsByExternalId(store, googleTwoWaySyncSid).size(), 5u);
}

TEST_F(GoogleTwoWaySync, SwitchesBetweenTimedAndAllDayAreAcceptedUnderPatch) {
    service.put(timed("e2", "Lunch", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));

    const struct {
        bool allDay;
        Instant start, end;
        Json serviceStart, serviceEnd;
    } edits[] = {
        {true,
         DayKey{20260312}.noonUTC(),
         DayKey{20260313}.noonUTC(),
         {{"date", "2026-03-12"}},
         {{"date", "2026-03-14"}}},
        {false,
         utc(2026, 3, 12, 18),
         utc(2026, 3, 12, 19),
         {{"dateTime", "2026-03-12T18:00:00Z"}, {"timeZone", "America/New_York"}},
         {{"dateTime", "2026-03-12T19:00:00Z"}, {"timeZone", "America/New_York"}}},
    };
    for (const auto& edit : edits) {
        auto row = *store.event(googleTwoWaySyncSid, "e2");
        row.allDay = edit.allDay;
        row.start = edit.start;
        row.end = edit.end;
        row.dirty = true;
        row.modifiedPC = utc(2026, 3, 20);
        store.save(row);

        EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
        EXPECT_EQ(lastError(), std::nullopt);
        EXPECT_EQ(service.event("e2").at("start"), edit.serviceStart);
        EXPECT_EQ(service.event("e2").at("end"), edit.serviceEnd);
        EXPECT_EQ(rows(), std::vector<std::string>{"e2|Lunch|clean||"});
    }
}

TEST_F(GoogleTwoWaySync, ExceptionDatesRemoveTheOccurrencesAtTheService) {
    // A 09:00 New York series that runs across the change to daylight time on 8 March, and an
    // all-day one.
    Json standup = timed("e1", "Standup", "2026-03-03T14:00:00Z", "2026-03-03T14:15:00Z");
    standup["recurrence"] = {"RRULE:FREQ=WEEKLY;BYDAY=TU"};
    service.put(standup);
    service.put({{"id", "e3"},
                 {"summary", "Gym"},
                 {"start", {{"date", "2026-03-06"}}},
                 {"end", {{"date", "2026-03-07"}}},
                 {"recurrence", {"RRULE:FREQ=WEEKLY"}}});
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));

    for (const auto& [id, day] : {std::pair{"e1", "20260317"}, std::pair{"e3", "20260320"}}) {
        auto row = *store.event(googleTwoWaySyncSid, id);
        row.exceptionDates = {day};
        row.dirty = true;
        row.modifiedPC = utc(2026, 3, 20);
        store.save(row);
    }
    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);

    EXPECT_TRUE(service.excepts("e1", {{"dateTime", "2026-03-17T13:00:00Z"}})) << service.event("e1").dump();
    EXPECT_FALSE(service.excepts("e1", {{"dateTime", "2026-03-10T13:00:00Z"}}));
    EXPECT_TRUE(service.excepts("e3", {{"date", "2026-03-20"}})) << service.event("e3").dump();
    // The lines read back as the same days.
    engine.sync(googleTwoWaySyncSid);
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1|Standup|clean|20260317|", "e3|Gym|clean|20260320|"}));
}

TEST_F(GoogleTwoWaySync, RemindersSetElsewhereAreKeptAndOnlyTheAlarmsOwnIsReplaced) {
    const Json several = Json::parse(
        R"({"useDefault": false, "overrides": [{"method": "popup", "minutes": 30}, {"method": "email", "minutes": 10}]})");
    const Json calendarDefault = {{"useDefault", true}};
    Json review = timed("e4", "Review", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z");
    review["reminders"] = several;
    Json call = timed("e5", "Call", "2026-03-13T16:00:00Z", "2026-03-13T17:00:00Z");
    call["reminders"] = calendarDefault;
    service.put(review);
    service.put(call);
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));

    // Only the subjects change here: the reminders stay as the user set them at the service.
    editLocally("e4", "Review (moved)");
    editLocally("e5", "Call with Sam");
    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(service.event("e4").at("summary"), "Review (moved)");
    EXPECT_EQ(service.event("e4").at("reminders"), several);
    EXPECT_EQ(service.event("e5").at("reminders"), calendarDefault);

    // The alarm changes: the override it was read from is the one replaced.
    for (const auto& [id, minutes] : {std::pair{"e4", 20}, std::pair{"e5", -1}}) {
        auto row = *store.event(googleTwoWaySyncSid, id);
        row.alarmMins = minutes;
        row.dirty = true;
        row.modifiedPC = utc(2026, 3, 21);
        store.save(row);
    }
    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(service.event("e4").at("reminders"),
              Json::parse(R"({"useDefault": false, "overrides": [{"method": "popup", "minutes": 30},
                                                                 {"method": "email", "minutes": 20}]})"));
    EXPECT_EQ(service.event("e5").at("reminders"), Json::parse(R"({"useDefault": false, "overrides": []})"));
    EXPECT_EQ(store.event(googleTwoWaySyncSid, "e4")->alarmMins, 20);
    EXPECT_EQ(store.event(googleTwoWaySyncSid, "e5")->alarmMins, -1);
}

TEST_F(GoogleTwoWaySync, ConflictOfOneFieldGoesToTheLaterEditAndTheNextEditGoesThrough) {
    service.put(timed("e2", "Lunch", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));

    // Both sides change the title; the local edit is the later one, so the pull keeps it over
    // the service's version and takes the service's new etag, and the push goes through.
    service.change("e2", "summary", "Lunch moved by Sam");
    editLocally("e2", "Lunch (mine)");
    engine.sync(googleTwoWaySyncSid);
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), std::vector<std::string>{"e2|Lunch (mine)|clean||"});
    EXPECT_EQ(service.event("e2").at("summary"), "Lunch (mine)");
    EXPECT_EQ(store.event(googleTwoWaySyncSid, "e2")->etag, service.event("e2").at("etag"));

    editLocally("e2", "Lunch at one");
    EXPECT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(), std::nullopt);
    EXPECT_EQ(rows(), std::vector<std::string>{"e2|Lunch at one|clean||"});
    EXPECT_EQ(service.event("e2").at("summary"), "Lunch at one");
    EXPECT_EQ(test::eventsByExternalId(store, googleTwoWaySyncSid).size(), 1u);
}

// "Handle API errors" (Calendar API): a 403 whose reason is rateLimitExceeded,
// userRateLimitExceeded or quotaExceeded is a usage limit, to be retried with back-off; it says
// nothing about the calendar. The limit is retried like a 429, and one that lasts fails the run
// with a plain error and keeps the calendar's sync token, so a deletion made meanwhile still
// arrives (a full load, which carries no deletions, would keep the deleted event for ever).
TEST_F(GoogleTwoWaySync, RateLimitsAreRetriedAndKeepTheSyncToken) {
    const struct {
        const char* reason;
        int limitedAnswers;
        std::optional<std::string> error;
    } cases[] = {
        {.reason = "rateLimitExceeded", .limitedAnswers = 1, .error = std::nullopt},
        {.reason = "userRateLimitExceeded", .limitedAnswers = 2, .error = std::nullopt},
        {.reason = "rateLimitExceeded", .limitedAnswers = 3, .error = "Google events failed (403)."},
        {.reason = "quotaExceeded", .limitedAnswers = 3, .error = "Google events failed (403)."},
    };
    for (const auto& limit : cases) {
        SCOPED_TRACE(std::string(limit.reason) + " x" + std::to_string(limit.limitedAnswers));
        service.put(timed("e1", "Review", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
        service.put(timed("e2", "Lunch", "2026-03-13T16:00:00Z", "2026-03-13T17:00:00Z"));
        test::syncWithoutError(engine, store, googleTwoWaySyncSid);
        service.change("e2", "status", "cancelled");

        service.limitRate(limit.limitedAnswers, limit.reason);
        engine.sync(googleTwoWaySyncSid);
        EXPECT_EQ(lastError(), limit.error);
        engine.sync(googleTwoWaySyncSid);
        EXPECT_EQ(lastError(), std::nullopt);
        EXPECT_EQ(rows(), std::vector<std::string>{"e1|Review|clean||"});
        service.change("e2", "status", "confirmed"); // back for the next case
    }
}

// Events resource: "start.timeZone" is optional, and a timed event without it is in the
// calendar's zone, which the list answer names in "timeZone". The event keeps that zone (or its
// own), not the user's, so a change sent back never moves it into another zone.
TEST_F(GoogleTwoWaySync, EventsKeepTheirOwnZoneOrTheCalendars) {
    service.setCalendarZone("Europe/Berlin");
    Json plain = timed("e1", "Review", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z");
    plain["start"].erase("timeZone");
    plain["end"].erase("timeZone");
    Json tokyo = timed("e2", "Call", "2026-03-13T01:00:00Z", "2026-03-13T02:00:00Z");
    tokyo["start"]["timeZone"] = "Asia/Tokyo";
    tokyo["end"]["timeZone"] = "Asia/Tokyo";
    service.put(plain);
    service.put(tokyo);
    test::syncWithoutError(engine, store, googleTwoWaySyncSid);

    const struct {
        const char* id;
        const char* zone;
    } cases[] = {{.id = "e1", .zone = "Europe/Berlin"}, {.id = "e2", .zone = "Asia/Tokyo"}};
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(store.event(googleTwoWaySyncSid, expected.id)->eventTZ, expected.zone);
        editLocally(expected.id, "Renamed");
        test::syncWithoutError(engine, store, googleTwoWaySyncSid);
        const Json start = service.event(expected.id).at("start");
        EXPECT_EQ(start.value("timeZone", "Europe/Berlin"), expected.zone) << start.dump();
    }
}

// A calendar answering page after page (two changes a page here) would otherwise be held whole
// before the merge. The pull ends past the limit, nothing of it is merged, and the sync token
// saved by the last good sync stays, so the changes are all read once a pull may hold them.
TEST_F(GoogleTwoWaySync, APullPastTheLimitEndsPlainlyAndKeepsTheSavedPoint) {
    service.put(timed("e1", "Standup", "2026-03-03T14:00:00Z", "2026-03-03T14:15:00Z"));
    service.put(timed("e2", "Lunch", "2026-03-12T16:00:00Z", "2026-03-12T17:00:00Z"));
    connect({}, 3);
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));
    const auto savedPoint = store.source(googleTwoWaySyncSid)->syncState;
    ASSERT_FALSE(savedPoint.empty());

    for (int n = 3; n <= 7; ++n) {
        const std::string id = "e" + std::to_string(n);
        service.put(timed(id, "Call " + id, "2026-03-13T16:00:00Z", "2026-03-13T17:00:00Z"));
    }
    EXPECT_FALSE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(lastError(),
              "Google Calendar sent more events than Harbinet reads in one sync (3), so nothing of this sync "
              "was saved.");
    EXPECT_EQ(rows(), (std::vector<std::string>{"e1|Standup|clean||", "e2|Lunch|clean||"}));
    EXPECT_EQ(store.source(googleTwoWaySyncSid)->syncState, savedPoint);

    connect({});
    ASSERT_TRUE(engine.sync(googleTwoWaySyncSid));
    EXPECT_EQ(rows().size(), 7u);
}

} // namespace
} // namespace harbinet

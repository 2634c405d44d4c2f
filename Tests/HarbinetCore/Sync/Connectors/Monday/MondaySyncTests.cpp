// Two-way syncs of a monday.com source through the real sync engine, store and HTTP transport,
// against a small monday.com stand-in on 127.0.0.1: items pulled, local edits, creations and
// deletions pushed, changes made on the board pulled again, nothing lost or doubled.
#include "Store/CalendarStore.h"
#include "Support/MondayMockService.h"
#include "Support/SyncRuns.h"
#include "Support/TwoWaySyncFixture.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <date/date.h>
#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

using MondayService = test::MondayMockService;

Json mondaySyncTimed(const char* day, const char* time) {
    return {{"date", day}, {"time", time}};
}

class MondaySyncFixture : public test::TwoWaySyncFixture {
protected:
    MondaySyncFixture()
        : TwoWaySyncFixture(Source("monday-1", SourceKind::monday, std::nullopt, "", true, 15)),
          service(server, "tok-1") {
        const Json columns = Json::parse(R"([
            {"id": "name", "title": "Name", "type": "name"},
            {"id": "date4", "title": "Start Time", "type": "date"},
            {"id": "date5", "title": "End Time", "type": "date"},
            {"id": "long1", "title": "Comments", "type": "long_text"},
            {"id": "status", "title": "Status", "type": "status"}])");
        MondayService::Board team{"Team", columns, {}};
        team.items["101"] = {
            "Kick-off",
            {{"date4", mondaySyncTimed("2025-03-10", "09:00:00")}, {"long1", {{"text", "Agenda"}}}}};
        team.items["102"] = {"Holiday",
                             {{"date4", {{"date", "2025-03-12"}}}, {"date5", {{"date", "2025-03-14"}}}}};
        team.items["103"] = {
            "Retro", {{"date4", mondaySyncTimed("2025-03-11", "15:00:00")}, {"status", {{"label", "Done"}}}}};
        service.addBoard("7", team);
        service.addBoard(
            "8", {"Notes", Json::parse(R"([{"id": "d", "title": "Start Time", "type": "text"}])"), {}});
        engine.registerConnector(std::make_shared<MondayConnector>(
                                     "tok-1",
                                     ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                     MondayConnector::Options{.endpoint = service.endpoint()}),
                                 sid);
    }

    std::map<std::string, CalendarEvent> eventsByExternalId() { return test::eventsByExternalId(store, sid); }
    void syncOK() { runSync(); }

    MondayService service;
};

TEST_F(MondaySyncFixture, PullEditPushAndPullAgainLoseAndDoubleNothing) {
    syncOK();
    const auto calendars = store.calendars(sid);
    ASSERT_EQ(calendars.size(), 1u); // board 8's Start Time is not a date column
    EXPECT_EQ(calendars[0].remoteId, "7");

    auto pulled = eventsByExternalId();
    ASSERT_EQ(pulled.size(), 3u);
    EXPECT_EQ(pulled["101"].subject, "Kick-off");
    EXPECT_EQ(pulled["101"].note, "Agenda");
    EXPECT_EQ(pulled["101"].start, utc(2025, 3, 10, 9));
    EXPECT_TRUE(pulled["102"].allDay);
    EXPECT_EQ(pulled["102"].end, utc(2025, 3, 14, 12));
    EXPECT_TRUE(pulled["103"].completed);

    // Local changes: one edit, one new event, one deletion.
    CalendarEvent edited = pulled["101"];
    edited.subject = "Kick-off (moved)";
    edited.start = utc(2025, 3, 10, 10);
    edited.end = utc(2025, 3, 10, 11);
    edited.dirty = true;
    edited.modifiedPC = currentInstant();
    store.save(edited);
    CalendarEvent lunch("Lunch", utc(2025, 3, 13, 12, 30), utc(2025, 3, 13, 13, 30), false);
    lunch.sourceId = sid;
    lunch.calendarRemoteId = "7";
    lunch.note = "Thai";
    lunch.dirty = true;
    const auto savedLunch = store.save(lunch);
    store.softDelete(*pulled["103"].autoid);

    syncOK();
    auto items = service.items("7");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items.contains("103"));
    EXPECT_EQ(items["101"].name, "Kick-off (moved)");
    EXPECT_EQ(items["101"].values["date4"], mondaySyncTimed("2025-03-10", "10:00:00"));
    EXPECT_EQ(items["101"].values["date5"], mondaySyncTimed("2025-03-10", "11:00:00"));
    EXPECT_EQ(items["101"].values["long1"], (Json{{"text", "Agenda"}}));
    ASSERT_TRUE(items.contains("900"));
    EXPECT_EQ(items["900"].name, "Lunch");
    EXPECT_EQ(items["900"].values["long1"], (Json{{"text", "Thai"}}));
    EXPECT_TRUE(store.dirtyEvents(sid).empty());
    EXPECT_EQ(store.event(*savedLunch.autoid)->externalId, "900");

    // Changes on the board come back; the pushed ones are not doubled.
    service.change([](auto& boards) {
        boards.at("7").items.at("102").name = "Company holiday";
        boards.at("7").items.erase("101");
    });
    syncOK();
    const auto final = eventsByExternalId();
    ASSERT_EQ(final.size(), 2u);
    EXPECT_EQ(final.at("102").subject, "Company holiday");
    EXPECT_EQ(final.at("900").subject, "Lunch");
    EXPECT_EQ(final.at("900").note, "Thai");
    EXPECT_EQ(final.at("900").start, utc(2025, 3, 13, 12, 30));
    EXPECT_EQ(final.at("900").autoid, savedLunch.autoid);
}

TEST_F(MondaySyncFixture, AWrongTokenFailsTheSyncAndKeepsEverything) {
    syncOK();
    ASSERT_EQ(store.events(sid).size(), 3u);
    engine.registerConnector(std::make_shared<MondayConnector>(
                                 "stale",
                                 ConnectorEnvironment{.zone = Calendar::utc(), .transport = HTTP::live},
                                 MondayConnector::Options{.endpoint = service.endpoint()}),
                             sid);
    EXPECT_FALSE(engine.sync(sid));
    EXPECT_EQ(store.source(sid)->lastError, "monday.com sign-in expired. Sign in again.");
    EXPECT_EQ(store.events(sid).size(), 3u);
    EXPECT_EQ(store.calendars(sid).size(), 1u);
}

} // namespace
} // namespace harbinet

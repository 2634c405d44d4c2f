// A Kestrune source synced both ways through the real sync engine, store and HTTP transport
// against a small Kestrune service on 127.0.0.1: the first pull, local edits pushed (a change,
// a deletion, a new series with an occurrence of its own), another device's edit pulled, and
// nothing lost or doubled on either side; an unchanged account then costs one request.
#include "Secrets/MemorySecretStore.h"
#include "Store/CalendarStore.h"
#include "Support/MockHttpServer.h"
#include "Support/MockKestruneService.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class KestruneTwoWaySync : public ::testing::Test {
protected:
    KestruneTwoWaySync() : store(dir.file("harbinet.db")), engine(store) {
        service.serveOn(server);
        store.saveSource(Source(sid, SourceKind::kestrune, "Kestrune", "me@example.org", true, 5));
        KestruneAuth::save("me@example.org", test::MockKestruneService::password, secrets, sid);
        KestruneConnector::Options options;
        options.build = "42";
        options.version = "1.0";
        options.baseURL = server.url("/v1/");
        connector = KestruneConnector::make(
            secrets, sid, ConnectorEnvironment{.zone = test::berlin(), .transport = HTTP::live}, options,
            store.categories());
        engine.registerConnector(connector, sid);
    }

    std::vector<CalendarEvent> events() { return store.events(sid, true); }
    std::optional<CalendarEvent> bySubject(const std::string& subject) {
        for (auto& event : events()) {
            if (event.subject == subject) {
                return event;
            }
        }
        return std::nullopt;
    }
    void runSync() { test::syncWithoutError(engine, store, sid); }

    const std::string sid = "kestrune-1";
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    MemorySecretStore secrets;
    test::MockHttpServer server;
    test::MockKestruneService service;
    std::shared_ptr<KestruneConnector> connector;
};

TEST_F(KestruneTwoWaySync, PullEditPushPullLosesAndDoublesNothing) {
    service.putCategory({{"Name", "Work"}, {"Color", "3:0080FF"}});
    service.putRow({{"Id", "100"},
                    {"Subject", "Weekly"},
                    {"StartTimeUTC", "2024-05-06 08:00:00"},
                    {"EndTimeUTC", "2024-05-06 09:00:00"},
                    {"RRule", "FREQ=WEEKLY"},
                    {"TimeZone", "Europe/Berlin"}});
    service.putRow({{"Id", "101"},
                    {"Subject", "Weekly (moved)"},
                    {"StartTimeUTC", "2024-05-13 10:00:00"},
                    {"EndTimeUTC", "2024-05-13 11:00:00"},
                    {"ParentId", "100"}});
    service.putRow({{"Id", "102"},
                    {"Subject", "Dentist"},
                    {"StartTimeUTC", "2024-05-07 07:00:00"},
                    {"EndTimeUTC", "2024-05-07 08:00:00"},
                    {"Category", "Work"},
                    {"CategoryColors", "3:0080FF"}});

    // 1. The first pull brings every row, the occurrence linked to its series.
    runSync();
    ASSERT_EQ(events().size(), 3u);
    const auto weekly = bySubject("Weekly");
    const auto moved = bySubject("Weekly (moved)");
    ASSERT_TRUE(weekly && moved);
    EXPECT_EQ(moved->parentId, weekly->autoid);
    EXPECT_EQ(store.categories().size(), 1u);
    EXPECT_EQ(store.categories()[0].color, "FF8000");

    // 2. Local edits: a change, a deletion, and a new series with an occurrence of its own.
    auto dentist = *bySubject("Dentist");
    dentist.subject = "Dentist (rescheduled)";
    dentist.dirty = true;
    dentist.modifiedPC = currentInstant();
    store.save(dentist);
    store.softDelete(*moved->autoid);
    CalendarEvent yoga("Yoga", weekly->start + 24h, weekly->start + 25h, false);
    yoga.sourceId = sid;
    yoga.rrule = "FREQ=WEEKLY";
    yoga.dirty = true;
    yoga = store.save(yoga);
    CalendarEvent yogaMoved("Yoga (moved)", weekly->start + 7 * 24h + 26h, weekly->start + 7 * 24h + 27h,
                            false);
    yogaMoved.sourceId = sid;
    yogaMoved.parentId = yoga.autoid;
    yogaMoved.originalInstanceDate = weekly->start + 7 * 24h + 24h;
    yogaMoved.dirty = true;
    store.save(yogaMoved);
    runSync();
    EXPECT_TRUE(store.dirtyEvents(sid).empty());

    // 3. Another device renames the series; the next pull takes that and skips our own uploads.
    service.putRow({{"Id", "100"}, {"Subject", "Weekly sync"}});
    runSync();

    // Nothing lost or doubled here...
    std::vector<std::string> subjects;
    std::set<std::string> externalIds;
    for (const auto& event : events()) {
        subjects.push_back(event.subject);
        ASSERT_TRUE(event.externalId) << event.subject;
        externalIds.insert(*event.externalId);
        EXPECT_FALSE(event.dirty) << event.subject;
    }
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"Dentist (rescheduled)", "Weekly sync", "Yoga", "Yoga (moved)"}));
    EXPECT_EQ(externalIds.size(), 4u);
    EXPECT_EQ(bySubject("Yoga (moved)")->parentId, bySubject("Yoga")->autoid);

    // ...nor there: one row per event, ours marked with this computer's device id.
    const auto rows = service.rows();
    ASSERT_EQ(rows.size(), 5u);
    std::map<std::string, Json> byId;
    for (const auto& row : rows) {
        byId[row["Id"]] = row;
    }
    EXPECT_EQ(byId["102"]["Subject"], "Dentist (rescheduled)");
    EXPECT_EQ(byId["101"]["Deleted"], "1");
    const Json yogaRow = byId[*bySubject("Yoga")->externalId];
    const Json yogaMovedRow = byId[*bySubject("Yoga (moved)")->externalId];
    EXPECT_EQ(yogaMovedRow["ParentId"], yogaRow["Id"]);
    EXPECT_EQ(yogaRow["DeviceId"], KestruneAuth::sharedDeviceId(secrets));

    // 4. Nothing changed anywhere: one request, nothing written.
    const std::size_t before = server.requestCount();
    EXPECT_FALSE(engine.sync(sid));
    EXPECT_EQ(server.requestCount(), before + 1);
    EXPECT_EQ(server.requests().back().path, "/v1/modified.php");
}

TEST_F(KestruneTwoWaySync, AnEditOfARowGoneAtTheServiceIsKeptInRestoreDeleted) {
    service.putRow({{"Id", "200"},
                    {"Subject", "Dentist"},
                    {"StartTimeUTC", "2024-05-07 07:00:00"},
                    {"EndTimeUTC", "2024-05-07 08:00:00"}});
    runSync();
    auto dentist = *bySubject("Dentist");
    dentist.subject = "Dentist (moved)";
    dentist.dirty = true;
    dentist.modifiedPC = currentInstant();
    store.save(dentist);
    service.purgeRow("200"); // no pull learns of it; the upload is answered "NOT FOUND"

    engine.sync(sid);
    EXPECT_TRUE(store.events(sid).empty()); // the kept copy is among the deleted events
    const auto kept = store.deletedEvents();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].subject, "Dentist (moved)");
    const auto message = store.source(sid)->lastError;
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("was deleted at"), std::string::npos) << *message;
}

} // namespace
} // namespace harbinet

// Guards an Act! source when both sides change one activity: through the real engine, store and
// transport against an Act! stand-in, an edit here meets a change or a deletion there in either
// order (the shared table), a change reads the activity and writes back only the fields changed
// since both sides agreed (a subject edit leaves the HTML details as Act! has them), and a create
// whose answer was lost is found by its marker instead of being made twice.
#include "Store/CalendarStore.h"
#include "Support/ActActivitiesMockService.h"
#include "Support/CalendarServiceBothSides.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::BothSidesField;
using test::utc;

const std::string actBothSid = "actCloud-1";

// One Act! source over a fresh store and a fresh database holding "a-1": "Budget review" in
// "Room 1", with HTML details.
struct ActBench : test::ServiceSide {
    ActBench() : store(dir.file("harbinet.db")), engine(store), service(utc(2025, 3, 1)) {
        service.serve(server);
        store.saveSource(Source(actBothSid, SourceKind::actCloud, std::nullopt, "", true, 15));
        engine.registerConnector(
            std::make_shared<ActCloudConnector>(service.address(), "Sales", "ann", "secret",
                                                ConnectorEnvironment{.clock = [] { return utc(2025, 3, 5); },
                                                                     .zone = test::berlin(),
                                                                     .transport = HTTP::live}),
            actBothSid);
        service.put(made);
        test::syncWithoutError(engine, store, actBothSid);
    }

    std::string eventId() const override { return "a-1"; }
    void change(BothSidesField field, const std::string& value) override {
        service.change("a-1", field == BothSidesField::subject ? "subject" : "location", value);
    }
    void remove() override { service.remove("a-1"); }
    std::optional<std::string> value(BothSidesField field) const override {
        const auto activity = service.activity("a-1");
        if (!activity) {
            return std::nullopt;
        }
        return activity->value(field == BothSidesField::subject ? "subject" : "location", "");
    }
    void beforeNextWrite(std::function<void()> step) override { service.beforeNextWrite(std::move(step)); }
    Instant earlier() const override { return utc(2025, 2, 28); }
    Instant later() const override { return utc(2025, 3, 2); }

    std::vector<Json> writes(const std::string& method) const {
        std::vector<Json> bodies;
        for (const auto& r : server.requests()) {
            if (r.method == method) {
                bodies.push_back(Json::parse(r.body));
            }
        }
        return bodies;
    }

    const Json made = {{"id", "a-1"},
                       {"subject", "Budget review"},
                       {"location", "Room 1"},
                       {"startTime", "2025-03-10T09:00:00"},
                       {"endTime", "2025-03-10T10:00:00"},
                       {"activityTypeName", "Meeting"},
                       {"details", "<p>About the <b>renewal</b></p>"}};
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    test::ActActivitiesMockService service;
};

TEST(ActBothSides, EditHereMeetsAChangeOrDeletionThere) {
    for (const auto& bothCase : test::bothSidesCases(test::DeletionSeen::byPush)) {
        ActBench bench;
        test::runBothSidesCase(bench.engine, bench.store, actBothSid, bench, bothCase);
    }
}

TEST(ActBothSides, AChangeWritesOnlyTheFieldsChangedHere) {
    const struct {
        const char* name;
        std::function<void(CalendarEvent&)> edit;
        Json patch;
    } cases[] = {
        {"subject", [](CalendarEvent& e) { e.subject = "Budget"; }, {{"subject", "Budget"}}},
        {"completed and private",
         [](CalendarEvent& e) {
             e.completed = true;
             e.isPrivate = true;
         },
         {{"isCleared", true}, {"isPrivate", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActBench bench;
        auto row = *bench.store.event(actBothSid, "a-1");
        c.edit(row);
        row.dirty = true;
        row.modifiedPC = bench.later();
        bench.store.save(row);

        test::syncWithoutError(bench.engine, bench.store, actBothSid);
        EXPECT_EQ(bench.writes("PATCH"), std::vector<Json>{c.patch});
        EXPECT_EQ(bench.service.activity("a-1")->at("details"), bench.made.at("details"));
        EXPECT_EQ(bench.service.activity("a-1")->at("startTime"), bench.made.at("startTime"));
        EXPECT_FALSE(bench.store.event(actBothSid, "a-1")->dirty);
    }
}

TEST(ActBothSides, ACreateWhoseAnswerWasLostIsFoundByItsMarker) {
    ActBench bench;
    CalendarEvent visit("Site visit", utc(2025, 3, 20, 9), utc(2025, 3, 20, 10), false);
    visit.sourceId = actBothSid;
    visit.calendarRemoteId = "activities";
    visit.dirty = true;
    bench.store.save(visit);
    bench.service.loseCreateAnswers(1);

    bench.engine.sync(actBothSid);
    EXPECT_TRUE(bench.store.source(actBothSid)->lastError); // the answer never came
    EXPECT_EQ(bench.service.size(), 2u);                    // yet Act! made the activity

    auto row = *test::eventBySubject(bench.store, actBothSid, "Site visit");
    row.location = "Plant 2";
    row.modifiedPC = bench.later();
    bench.store.save(row);
    test::syncWithoutError(bench.engine, bench.store, actBothSid);
    test::syncWithoutError(bench.engine, bench.store, actBothSid);

    EXPECT_EQ(bench.service.creates(), 1);
    EXPECT_EQ(bench.service.size(), 2u);
    const auto stored = test::eventsByExternalId(bench.store, actBothSid); // fails on a doubled row
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored.contains("new-1"));
    EXPECT_FALSE(stored.at("new-1").dirty);
    EXPECT_EQ(bench.service.activity("new-1")->value("location", ""), "Plant 2");
    EXPECT_EQ(bench.service.activity("new-1")->value("externalID", "").rfind("harbinet:", 0), 0u);
}

} // namespace
} // namespace harbinet

// Guards a Microsoft source when both sides change one event: through the real engine, store and
// transport against a Graph calendar stand-in, an edit here meets a change or a deletion there in
// either order (the shared table), an update supplies only the properties changed since both
// sides agreed (a subject edit leaves the start and end of an event made in Tokyo in that zone),
// and a create whose answer was lost is answered, through its transactionId, with the event made
// the first time and brought up to date instead of made twice.
#include "Store/CalendarStore.h"
#include "Support/CalendarServiceBothSides.h"
#include "Support/FakeGraphSession.h"
#include "Support/GraphCalendarMockService.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Microsoft/GraphConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::BothSidesField;
using test::utc;

const std::string graphBothSid = "ms1";

// One Microsoft source over a fresh store and a fresh Graph calendar holding "g1": "Budget
// review" in "Room 1", made in Tokyo for 14:00 to 15:00 there, with an HTML body.
struct GraphBench : test::ServiceSide {
    GraphBench() : store(dir.file("harbinet.db")), engine(store), service(utc(2024, 5, 15)) {
        service.serve(server);
        service.addCalendar("A", "Calendar");
        store.saveSource(Source(graphBothSid, SourceKind::microsoft, "Work", "me@example.org", true, 15, {}));
        engine.registerConnector(
            std::make_shared<GraphConnector>(
                std::make_shared<test::FakeGraphSession>(HTTP::live, "me@example.org"), true,
                ConnectorEnvironment{.clock = [] { return utc(2024, 5, 16, 10); }, .zone = test::berlin()},
                GraphConnectorOptions{.graphRoot = server.url("/v1.0")}),
            graphBothSid);
        service.put("A", made);
        test::syncWithoutError(engine, store, graphBothSid);
    }

    std::string eventId() const override { return "g1"; }
    void change(BothSidesField field, const std::string& value) override {
        if (field == BothSidesField::subject) {
            service.change("g1", "subject", value);
        } else {
            service.change("g1", "location", {{"displayName", value}});
        }
    }
    void remove() override { service.remove("g1"); }
    std::optional<std::string> value(BothSidesField field) const override {
        const auto event = service.event("g1");
        if (!event) {
            return std::nullopt;
        }
        return field == BothSidesField::subject ? event->value("subject", "")
                                                : event->at("location").value("displayName", "");
    }
    void beforeNextWrite(std::function<void()> step) override { service.beforeNextWrite(std::move(step)); }
    Instant earlier() const override { return utc(2024, 5, 14); }
    Instant later() const override { return utc(2024, 5, 16); }

    std::vector<Json> writes(const std::string& method) const {
        std::vector<Json> bodies;
        for (const auto& r : server.requests()) {
            if (r.method == method) {
                bodies.push_back(Json::parse(r.body));
            }
        }
        return bodies;
    }

    const Json made = {{"id", "g1"},
                       {"subject", "Budget review"},
                       {"location", {{"displayName", "Room 1"}}},
                       {"body", {{"contentType", "html"}, {"content", "<p>Agenda</p>"}}},
                       {"start", {{"dateTime", "2024-05-20T05:00:00.0000000"}, {"timeZone", "UTC"}}},
                       {"end", {{"dateTime", "2024-05-20T06:00:00.0000000"}, {"timeZone", "UTC"}}},
                       {"originalStartTimeZone", "Tokyo Standard Time"},
                       {"showAs", "busy"},
                       {"sensitivity", "normal"}};
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    test::GraphCalendarMockService service;
};

TEST(GraphBothSides, EditHereMeetsAChangeOrDeletionThere) {
    for (const auto& bothCase : test::bothSidesCases(test::DeletionSeen::withoutTime)) {
        GraphBench bench;
        test::runBothSidesCase(bench.engine, bench.store, graphBothSid, bench, bothCase);
    }
}

TEST(GraphBothSides, AnUpdateSuppliesOnlyThePropertiesChangedHere) {
    const struct {
        const char* name;
        std::function<void(CalendarEvent&)> edit;
        Json patch;
    } cases[] = {
        {"subject", [](CalendarEvent& e) { e.subject = "Budget"; }, {{"subject", "Budget"}}},
        {"location and privacy",
         [](CalendarEvent& e) {
             e.location = "Room 9";
             e.isPrivate = true;
         },
         {{"location", {{"displayName", "Room 9"}}}, {"sensitivity", "private"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBench bench;
        auto row = *bench.store.event(graphBothSid, "g1");
        c.edit(row);
        row.dirty = true;
        row.modifiedPC = bench.later();
        bench.store.save(row);

        test::syncWithoutError(bench.engine, bench.store, graphBothSid);
        EXPECT_EQ(bench.writes("PATCH"), std::vector<Json>{c.patch});
        // The start, end and their zone and the HTML body stay as they were made.
        const Json after = *bench.service.event("g1");
        for (const char* kept : {"start", "end", "originalStartTimeZone", "body"}) {
            EXPECT_EQ(after.at(kept), bench.made.at(kept)) << kept;
        }
        EXPECT_FALSE(bench.store.event(graphBothSid, "g1")->dirty);
    }
}

TEST(GraphBothSides, ACreateWhoseAnswerWasLostIsAnsweredWithItsFirstCopy) {
    GraphBench bench;
    CalendarEvent lunch("Lunch", utc(2024, 5, 17, 10), utc(2024, 5, 17, 11), false);
    lunch.sourceId = graphBothSid;
    lunch.calendarRemoteId = "A";
    lunch.eventTZ = "Europe/Berlin";
    lunch.dirty = true;
    bench.store.save(lunch);
    bench.service.loseCreateAnswers(1);

    bench.engine.sync(graphBothSid);
    EXPECT_TRUE(bench.store.source(graphBothSid)->lastError); // the answer never came
    EXPECT_EQ(bench.service.live().size(), 2u);               // yet Graph made the event

    // Edited before the next run: the retry is answered with the first copy, which is brought
    // up to date.
    auto row = *test::eventBySubject(bench.store, graphBothSid, "Lunch");
    row.location = "Canteen";
    row.modifiedPC = bench.later();
    bench.store.save(row);
    test::syncWithoutError(bench.engine, bench.store, graphBothSid);
    test::syncWithoutError(bench.engine, bench.store, graphBothSid);

    EXPECT_EQ(bench.service.creates(), 1);
    EXPECT_EQ(bench.service.live().size(), 2u);
    const auto posts = bench.writes("POST");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].at("transactionId"), posts[1].at("transactionId"));
    const auto stored = test::eventsByExternalId(bench.store, graphBothSid); // fails on a doubled row
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored.contains("n1"));
    EXPECT_EQ(stored.at("n1").location, "Canteen");
    EXPECT_FALSE(stored.at("n1").dirty);
    EXPECT_EQ(bench.service.event("n1")->at("location").value("displayName", ""), "Canteen");
}

} // namespace
} // namespace harbinet

// Guards a Google source when both sides change one event: through the real engine, store and
// transport against the calendar stand-in, an edit here meets a change or a deletion there in
// either order (the shared table), an update patches only the fields changed since both sides
// agreed (the event's own zone, its reminders and the other private properties stay as Google
// has them), a patch of a deleted event ends with the event gone here too and the user's version
// kept, and a create whose answer was lost is not made twice.
#include "GoogleTestSession.h"
#include "Store/CalendarStore.h"
#include "Support/CalendarServiceBothSides.h"
#include "Support/GoogleCalendarMockService.h"
#include "Support/MockHttpServer.h"
#include "Support/SyncRuns.h"
#include "Support/TempDir.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/Google/GoogleConnector.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::BothSidesField;
using test::RecordedRequest;
using test::utc;

const std::string googleBothSid = "g1";

// One Google source over a fresh store and a fresh stand-in holding the event "e1": "Budget
// review" in "Room 1", 14:00 to 15:00 in Tokyo, with two reminders and a category.
struct GoogleBench : test::ServiceSide {
    GoogleBench()
        : store(dir.file("harbinet.db")), engine(store),
          service({[](const RecordedRequest& r) {
                       return r.header("Authorization") == std::string("Bearer ") + test::googleTestToken;
                   },
                   [](int n) { return "n" + std::to_string(n); }, utc(2026, 3, 1)}) {
        service.serve(server);
        store.saveSource(Source(googleBothSid, SourceKind::google, "Google", "", true, 15));
        engine.registerConnector(
            std::make_shared<GoogleConnector>(
                test::googleTestSession(HTTP::live, secrets, googleBothSid, server.baseUrl()), true,
                ConnectorEnvironment{.clock = {}, .zone = Calendar::named("America/New_York")},
                GoogleConnector::Options{.api = server.url("/calendar/v3/")}),
            googleBothSid);
        service.put(
            {{"id", "e1"},
             {"summary", "Budget review"},
             {"location", "Room 1"},
             {"start", {{"dateTime", "2026-03-12T05:00:00Z"}, {"timeZone", "Asia/Tokyo"}}},
             {"end", {{"dateTime", "2026-03-12T06:00:00Z"}, {"timeZone", "Asia/Tokyo"}}},
             {"reminders", reminders},
             {"extendedProperties", {{"private", {{"hbtCategories", "Work"}, {"hbtCompleted", "0"}}}}}});
        test::syncWithoutError(engine, store, googleBothSid);
    }

    std::string eventId() const override { return "e1"; }
    void change(BothSidesField field, const std::string& value) override {
        service.change("e1", field == BothSidesField::subject ? "summary" : "location", value);
    }
    void remove() override { service.change("e1", "status", "cancelled"); }
    std::optional<std::string> value(BothSidesField field) const override {
        const Json event = service.event("e1");
        if (event.value("status", "") == "cancelled") {
            return std::nullopt;
        }
        return event.value(field == BothSidesField::subject ? "summary" : "location", "");
    }
    void beforeNextWrite(std::function<void()> step) override { service.beforeNextWrite(std::move(step)); }
    Instant earlier() const override { return utc(2026, 2, 1); }
    Instant later() const override { return utc(2026, 3, 20); }

    // The bodies of the patches sent so far.
    std::vector<Json> patches() const {
        std::vector<Json> bodies;
        for (const auto& r : server.requests()) {
            if (r.method == "PATCH") {
                bodies.push_back(Json::parse(r.body));
            }
        }
        return bodies;
    }

    const Json reminders = Json::parse(
        R"({"useDefault": false, "overrides": [{"method": "popup", "minutes": 30}, {"method": "email", "minutes": 10}]})");
    test::TempDir dir;
    CalendarStore store;
    SyncEngine engine;
    test::MockHttpServer server;
    test::GoogleCalendarMockService service;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST(GoogleBothSides, EditHereMeetsAChangeOrDeletionThere) {
    for (const auto& bothCase : test::bothSidesCases(test::DeletionSeen::withTime)) {
        GoogleBench bench;
        test::runBothSidesCase(bench.engine, bench.store, googleBothSid, bench, bothCase);
    }
}

TEST(GoogleBothSides, TheSameFieldChangedThereBetweenPullAndPushGoesToTheNewerChange) {
    // The patch carries the etag of the pull, so Google refuses it (412) and the connector hands
    // back Google's copy; its title is the newer change, and the user's is kept.
    GoogleBench bench;
    test::runBothSidesCase(bench.engine, bench.store, googleBothSid, bench,
                           {.name = "same field during the sync",
                            .steps = {{test::BothSidesStep::Who::here, test::BothSidesStep::What::edit,
                                       BothSidesField::subject, "Budget review (mine)"},
                                      {test::BothSidesStep::Who::there, test::BothSidesStep::What::edit,
                                       BothSidesField::subject, "Budget review (theirs)"}},
                            .duringSync = true,
                            .serviceSubject = "Budget review (theirs)",
                            .serviceLocation = "Room 1",
                            .storedSubject = "Budget review (theirs)",
                            .storedLocation = "Room 1",
                            .keptSubject = "Budget review (mine)",
                            .message = "changed at",
                            .recreated = false});
}

TEST(GoogleBothSides, AnUpdateSendsOnlyTheFieldsChangedHere) {
    const struct {
        const char* name;
        std::function<void(CalendarEvent&)> edit;
        Json patch;
    } cases[] = {
        {"subject", [](CalendarEvent& e) { e.subject = "Budget"; }, {{"summary", "Budget"}}},
        {"categories",
         [](CalendarEvent& e) {
             e.categories = {"Work", "Home"};
         },
         {{"extendedProperties", {{"private", {{"hbtCategories", "Work\tHome"}}}}}}},
        {"busy status and privacy",
         [](CalendarEvent& e) {
             e.busyStatus = 0;
             e.isPrivate = true;
         },
         {{"transparency", "transparent"}, {"visibility", "private"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GoogleBench bench;
        const Json before = bench.service.event("e1");
        auto row = *bench.store.event(googleBothSid, "e1");
        c.edit(row);
        row.dirty = true;
        row.modifiedPC = bench.later();
        bench.store.save(row);

        test::syncWithoutError(bench.engine, bench.store, googleBothSid);
        ASSERT_EQ(bench.patches().size(), 1u);
        EXPECT_EQ(bench.patches().front(), c.patch);
        // What was not sent is as it was: the event's own zone, both reminders, the other property.
        const Json after = bench.service.event("e1");
        EXPECT_EQ(after.at("start"), before.at("start"));
        EXPECT_EQ(after.at("reminders"), bench.reminders);
        EXPECT_EQ(after.at("extendedProperties").at("private").at("hbtCompleted"), "0");
        EXPECT_FALSE(bench.store.event(googleBothSid, "e1")->dirty);
    }
}

TEST(GoogleBothSides, ACreateWhoseAnswerWasLostIsTakenOverNotMadeTwice) {
    GoogleBench bench;
    CalendarEvent dentist("Dentist", utc(2026, 3, 18, 13), utc(2026, 3, 18, 14), false);
    dentist.sourceId = googleBothSid;
    dentist.calendarRemoteId = test::GoogleCalendarMockService::calendarId;
    dentist.dirty = true;
    bench.store.save(dentist);
    bench.service.loseInsertAnswers(1);

    bench.engine.sync(googleBothSid);
    EXPECT_TRUE(bench.store.source(googleBothSid)->lastError); // the answer never came
    EXPECT_EQ(bench.service.live().size(), 2u);                // yet Google made the event

    // The user edits it before the next run: the retry finds Google's copy and brings it up to date.
    auto row = *test::eventBySubject(bench.store, googleBothSid, "Dentist");
    row.location = "Main Street 4";
    row.modifiedPC = bench.later();
    bench.store.save(row);
    test::syncWithoutError(bench.engine, bench.store, googleBothSid);
    test::syncWithoutError(bench.engine, bench.store, googleBothSid);

    EXPECT_EQ(bench.service.live().size(), 2u);
    EXPECT_EQ(bench.service.inserts(), 1);
    const auto stored = test::eventsByExternalId(bench.store, googleBothSid); // fails on a doubled row
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& [id, event] : stored) {
        EXPECT_FALSE(event.dirty) << event.subject;
        if (event.subject == "Dentist") {
            EXPECT_EQ(bench.service.event(id).value("location", ""), "Main Street 4");
        }
    }
}

TEST(GoogleBothSides, ACreateWhoseFirstCopyWasDeletedThereIsKeptAmongTheDeletedEvents) {
    // The answer was lost, and the event made then was deleted at Google before the retry: the
    // retry meets 409, the copy is gone (410), and the user's event is kept and told of.
    GoogleBench bench;
    CalendarEvent dentist("Dentist", utc(2026, 3, 18, 13), utc(2026, 3, 18, 14), false);
    dentist.sourceId = googleBothSid;
    dentist.calendarRemoteId = test::GoogleCalendarMockService::calendarId;
    dentist.dirty = true;
    bench.store.save(dentist);
    bench.service.loseInsertAnswers(1);
    bench.engine.sync(googleBothSid);
    for (const auto& event : bench.service.live()) {
        if (event.value("summary", "") == "Dentist") {
            bench.service.change(event.value("id", ""), "status", "cancelled");
        }
    }

    bench.engine.sync(googleBothSid);
    const auto message = bench.store.source(googleBothSid)->lastError.value_or("");
    EXPECT_NE(message.find("'Dentist' was deleted at"), std::string::npos) << message;
    EXPECT_EQ(bench.service.inserts(), 1);
    const auto kept = test::eventBySubject(bench.store, googleBothSid, "Dentist");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->deleted); // in Restore Deleted
    EXPECT_FALSE(kept->dirty);
}

} // namespace
} // namespace harbinet

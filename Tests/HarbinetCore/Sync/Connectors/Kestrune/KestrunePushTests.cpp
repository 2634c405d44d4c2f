// The Kestrune push: batches cut by count and by bytes, new series and their detached
// occurrences linked before the service names them, the two forms of answer lists, answers
// that accept only part of a batch or refuse it, answers that say nothing of the batch, and a
// request that fails after earlier batches were stored.
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Kestrune/KestruneMapping.h"
#include "Sync/Connectors/Kestrune/KestrunePush.h"
#include "Sync/Transport/TransportError.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using kestrunePush::Change;
using test::RecordedRequest;
using test::ScriptedReply;

// sys_days counts in UTC, so this is 14:00 UTC on 1 July 2024. A fixed instant keeps the records
// the same on each run.
const Instant t0 = Instant{date::sys_days{date::year{2024} / 7 / 1}} + std::chrono::hours{14};

// The two optional ids decide where an event ends up. Without a local id it is left out of the
// push, without a remote id it becomes an insert, and with one an update. An empty remote id
// counts as none.
CalendarEvent kestrunePushEvent(std::optional<std::int64_t> localId, const std::string& subject,
                                std::optional<std::string> externalId = std::nullopt) {
    CalendarEvent e;
    e.autoid = localId;
    e.subject = subject;
    e.start = t0;
    e.end = t0 + std::chrono::hours{1};
    e.externalId = std::move(externalId);
    return e;
}

// A deletion goes to the service only when it has a remote id. Without one the service has nothing
// to delete, and the push reports the row as removed at once.
CalendarEvent deletedEvent(std::int64_t localId, std::optional<std::string> externalId) {
    CalendarEvent e = kestrunePushEvent(localId, "deleted", std::move(externalId));
    e.deleted = true;
    return e;
}

// The three helpers fill PushResult by position: local id, remote id, a field these tests leave
// empty, the removed flag and the error. A field added or moved in PushResult has to be followed
// in all three.
PushResult saved(std::int64_t localId, std::string externalId) {
    return PushResult{localId, std::move(externalId), std::nullopt, false, std::nullopt};
}
PushResult removed(std::int64_t localId) {
    return PushResult{localId, std::nullopt, std::nullopt, true, std::nullopt};
}
// The removed flag stays false even when the failed event is a deletion, so the local row is kept.
PushResult failed(std::int64_t localId, std::string error) {
    return PushResult{localId, std::nullopt, std::nullopt, false, std::move(error)};
}

// A record whose compact JSON is exactly `bytes` long.
Json recordOfSize(std::size_t bytes) {
    // The frame {"Note":""} takes 11 bytes and each x adds one, so recordOfSize(100) holds 89 of
    // them. A size below 11 would wrap around in the unsigned subtraction.
    return Json{{"Note", std::string(bytes - 11, 'x')}};
}

// Reduces the batches to their record counts, in the order they were cut. The expected lists
// therefore check the order of the cuts as well as the sizes.
std::vector<std::size_t> batchSizes(const std::vector<Json>& records) {
    std::vector<std::size_t> sizes;
    for (const auto& batch : kestrunePush::batches(records)) {
        sizes.push_back(batch.size());
    }
    return sizes;
}

TEST(KestrunePushBatches, CutByCountAndByBytes) {
    // Checks the helper first: if its frame of 11 bytes were miscounted, the cases that sit
    // exactly on the byte limit would test something else.
    ASSERT_EQ(recordOfSize(20'000).dump().size(), 20'000u);
    // A batch ends at 200 records or 2,000,000 bytes, whichever comes first. 100 records of 20,000
    // bytes fill the limit, so 150 split into 100 and 50. Two of 1,000,000 still fit together, so
    // reaching the limit is allowed. A record of 3,000,000 bytes is not dropped but sent by
    // itself, and its small neighbours are not joined across it.
    const struct {
        const char* name;
        std::vector<Json> records;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"none", {}, {}},
        {"201 small", std::vector<Json>(201, recordOfSize(100)), {200, 1}},
        {"400 small", std::vector<Json>(400, recordOfSize(100)), {200, 200}},
        {"150 of 20,000 bytes", std::vector<Json>(150, recordOfSize(20'000)), {100, 50}},
        {"two filling 2,000,000 exactly", std::vector<Json>(2, recordOfSize(1'000'000)), {2}},
        {"one too large goes alone",
         {recordOfSize(100), recordOfSize(3'000'000), recordOfSize(100)},
         {1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batchSizes(c.records), c.sizes) << c.name;
    }
}

TEST(KestrunePushResults, BothAnswerFormsAndWhatTheyAccept) {
    using Accepted = std::map<std::string, std::string>;
    // Each accepted key leads to the remote id to store. An item with TempId temp12 and Id A1 is
    // entered under both keys, and without an Id the temporary key stands for itself. Acceptance
    // is "ok" in either case or 1, as text or number; a missing Result accepts nothing. A later
    // item replaces an earlier one, so E1 ends as B. One entry that is not an object empties the
    // whole list, even the E1 before it.
    const struct {
        Json list;
        Accepted accepted;
    } cases[] = {
        {Json::parse(R"([{"Result":"ok","TempId":"temp12","Id":"A1"}])"), {{"temp12", "A1"}, {"A1", "A1"}}},
        {Json::parse(R"([{"Result":1,"TempId":"temp12"}])"), {{"temp12", "temp12"}}},
        {Json::parse(R"([{"Result":"OK","Id":"E1"},{"Result":"0","Id":"E2"},{"Id":"E3"}])"), {{"E1", "E1"}}},
        {Json::parse(R"([{"Result":"1","Id":"E1"},{"Result":"1","TempId":"E1","Id":"B"}])"),
         {{"E1", "B"}, {"B", "B"}}},
        {Json::parse(R"({"temp12":"OK","E1":"ok","E2":"1","E3":"no","E4":0})"),
         {{"temp12", "temp12"}, {"E1", "E1"}, {"E2", "E2"}}},
        {Json::parse(R"([{"Result":"OK","Id":"E1"},"E2"])"), {}},
        {Json::parse(R"("OK")"), {}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestrunePush::results(&c.list), c.accepted) << c.list.dump();
    }
    // A null pointer is a different input from the JSON null in the table: the first has no value
    // at all, the second is a value that is not a list. Both accept nothing.
    EXPECT_TRUE(kestrunePush::results(nullptr).empty());
}

TEST(KestrunePushPlan, NewSeriesAndTheirOccurrencesAreLinkedBeforeTheServiceAnswers) {
    CalendarEvent series = kestrunePushEvent(5, "Series");
    series.rrule = "FREQ=WEEKLY";
    CalendarEvent newChild = kestrunePushEvent(9, "Moved");
    // The parent is in this same push and has no remote id yet, so the link can only use the id
    // made for the series during planning.
    newChild.parentId = 5;
    CalendarEvent syncedChild = kestrunePushEvent(11, "Moved too", "C-11");
    // Parent 3 is not among the pushed events, so its remote id has to come from the lookup.
    syncedChild.parentId = 3;
    CalendarEvent orphan = kestrunePushEvent(12, "Orphan");
    orphan.parentId = 77;
    // Eight events cover each way through the plan: 5, 9, 12 and 22 become inserts, 11 an update,
    // 21 a deletion, 20 needs no request, and the one without a local id appears nowhere.
    const std::vector<CalendarEvent> events{series,
                                            newChild,
                                            syncedChild,
                                            orphan,
                                            kestrunePushEvent(std::nullopt, "unsaved"),
                                            deletedEvent(20, std::nullopt),
                                            deletedEvent(21, "X-21"),
                                            kestrunePushEvent(22, "Blank id", "")};
    // Knows series 3 alone. Parent 77 of the orphan gets no answer here, and its record goes up
    // without a link.
    const CalendarConnector::Lookup lookup = [](std::int64_t id) -> std::optional<CalendarEvent> {
        if (id == 3) {
            return kestrunePushEvent(3, "Old series", "S-3");
        }
        return std::nullopt;
    };
    // Counts the ids handed out. Four at the end means one per insert and none spent on the update
    // or the deletions.
    int made = 0;
    const auto plan =
        kestrunePush::plan(events, lookup, {}, "DEV", Calendar::utc(),
                           [&made](const CalendarEvent&) { return "UUID-" + std::to_string(++made); });

    ASSERT_EQ(plan.inserts.records.size(), 4u);
    const auto& inserts = plan.inserts.records;
    EXPECT_EQ(inserts[0]["Id"], "UUID-1");
    EXPECT_EQ(inserts[0]["TempId"], "temp5");
    // The field must be absent, not empty. The test asks contains() because operator[] on a const
    // Json requires the key to exist.
    EXPECT_FALSE(inserts[0].contains("ParentId"));
    EXPECT_EQ(inserts[1]["ParentId"], "UUID-1");
    EXPECT_EQ(inserts[1]["TempId"], "temp9");
    EXPECT_EQ(inserts[1]["Id"], "UUID-2") << "every new row goes up under an id chosen here";
    EXPECT_FALSE(inserts[2].contains("ParentId")) << "a parent the store does not know";
    EXPECT_EQ(inserts[3]["TempId"], "temp22") << "an empty remote id is no remote id";
    EXPECT_EQ(made, 4);
    // The way back from an answer to the local row: the service names temp5, and this map turns it
    // into local id 5.
    EXPECT_EQ(plan.inserts.keys, (std::map<std::string, std::int64_t>{
                                     {"temp5", 5}, {"temp9", 9}, {"temp12", 12}, {"temp22", 22}}));

    ASSERT_EQ(plan.updates.records.size(), 1u);
    EXPECT_EQ(plan.updates.records[0]["Id"], "C-11");
    EXPECT_EQ(plan.updates.records[0]["ParentId"], "S-3")
        << "a series synced earlier, found through the lookup";
    // A deletion carries its remote id and no other field of the event.
    EXPECT_EQ(plan.deletes.records, (std::vector<Json>{{{"Id", "X-21"}}}));
    EXPECT_EQ(plan.withoutRequest, (std::vector<PushResult>{removed(20)}));
}

// Drives a real connector against a scripted transport, so these tests cover planning, login,
// sending and reading of answers together.
struct KestrunePushTest : ::testing::Test {
    KestrunePushTest() {
        // The connector logs in by itself before its first upload, so this route is set for all
        // tests and each adds its own reply for update.php.
        fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        connector = std::make_unique<KestruneConnector>(
            KestruneAuth::make("me@example.org", "hash", "DEV-1"),
            ConnectorEnvironment{.zone = Calendar::utc(), .transport = fake.transport()},
            KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
    }

    // Leaves out the login request, so index 0 is the first batch sent.
    std::vector<Json> uploads() const {
        std::vector<Json> out;
        for (const auto& request : fake.requests()) {
            if (test::FakeHttpTransport::recorded(request).path == "/v1/update.php") {
                out.push_back(Json::parse(request.body));
            }
        }
        return out;
    }

    // The lookup finds nothing, so with this helper a parent could only be found among the pushed
    // events themselves.
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events) {
        return connector->push(events, [](std::int64_t) { return std::nullopt; });
    }

    // Answers every upload by accepting each record under its temporary key or id.
    void acceptEverything() {
        fake.onRequest("POST", "/v1/update.php", [](const RecordedRequest& request) {
            const Json body = Json::parse(request.body);
            Json answer = Json::object();
            for (const char* list : {"Inserts", "Updates", "Deletes"}) {
                answer[list] = Json::array();
                // Reading from a const Json relies on each upload carrying all three lists,
                // including the two that are empty.
                for (const auto& record : body[list]) {
                    Json item = {{"Result", "OK"}, {"Id", record.value("Id", "")}};
                    // An insert is answered with a new id, such as R-temp1 for temp1, and not with
                    // the id it was sent under. The tests can thus tell that the stored id comes
                    // from the answer.
                    if (record.contains("TempId")) {
                        item["TempId"] = record["TempId"];
                        item["Id"] = "R-" + record["TempId"].get<std::string>();
                    }
                    answer[list].push_back(item);
                }
            }
            return ScriptedReply::json(answer.dump());
        });
    }

    // Declared before the connector and so destroyed after it, which keeps the transport's owner
    // alive as long as the connector.
    test::FakeHttpTransport fake;
    std::unique_ptr<KestruneConnector> connector;
};

TEST_F(KestrunePushTest, NothingToSendSendsNothing) {
    // The unsaved event has no local id to report a result under, so only the deletion yields one.
    // The request count includes logins, so not even a login is made when no batch exists.
    const auto results = push({deletedEvent(1, std::nullopt), kestrunePushEvent(std::nullopt, "unsaved")});
    EXPECT_EQ(results, (std::vector<PushResult>{removed(1)}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(KestrunePushTest, EachRequestCarriesOneBatchOfOneKind) {
    acceptEverything();
    std::vector<CalendarEvent> events;
    // 201 is one more than a batch may hold, which forces a second insert request with the single
    // record temp201.
    for (std::int64_t id = 1; id <= 201; ++id) {
        events.push_back(kestrunePushEvent(id, "New " + std::to_string(id)));
    }
    events.push_back(kestrunePushEvent(300, "Changed", "E-300"));
    events.push_back(deletedEvent(301, "E-301"));
    events.push_back(deletedEvent(302, std::nullopt));
    const auto results = push(events);

    const auto bodies = uploads();
    // The loop below uses the same index for bodies and expected, so a different count has to end
    // the test here.
    ASSERT_EQ(bodies.size(), 4u);
    const struct {
        const char* list;
        std::size_t size;
    } expected[] = {{"Inserts", 200}, {"Inserts", 1}, {"Updates", 1}, {"Deletes", 1}};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(bodies[i]["Table"], "Calendar");
        for (const char* list : {"Inserts", "Updates", "Deletes"}) {
            // One side is made a std::string so that the text is compared and not the two
            // pointers.
            EXPECT_EQ(bodies[i][list].size(), list == std::string(expected[i].list) ? expected[i].size : 0u)
                << i << " " << list;
        }
        EXPECT_EQ(bodies[i]["Session"], "S1");
    }
    EXPECT_EQ(bodies[1]["Inserts"][0]["TempId"], "temp201");
    EXPECT_EQ(bodies[3]["Deletes"][0], (Json{{"Id", "E-301"}}));

    // 201 inserts, one update and two deletions make 204. The results come as deletions without a
    // request, then inserts, updates and deletions sent, so the single leading entry puts insert n
    // at index n.
    ASSERT_EQ(results.size(), 204u);
    EXPECT_EQ(results[0], removed(302)) << "deletions that need no request come first";
    EXPECT_EQ(results[1], saved(1, "R-temp1"));
    EXPECT_EQ(results[201], saved(201, "R-temp201"));
    EXPECT_EQ(results[202], saved(300, "E-300"));
    EXPECT_EQ(results[203], removed(301));
}

TEST_F(KestrunePushTest, InsertIsSavedOnlyWhenTheAnswerNamesIt) {
    const std::string refused = "Kestrune didn't save \u201CLunch\u201D.";
    // An insert needs an answer that names its own temporary key. A Result of 0 refuses it even
    // when an Id is given, temp13 belongs to no event here, and an empty list leaves it unsaved,
    // although the same answer would save an update.
    const struct {
        const char* answer;
        PushResult result;
    } cases[] = {
        {R"({"Inserts":[{"Result":"ok","TempId":"temp12","Id":"A1"}]})", saved(12, "A1")},
        {R"({"Inserts":[{"Result":"1","TempId":"temp12"}]})", saved(12, "temp12")},
        {R"({"Inserts":{"temp12":"OK"}})", saved(12, "temp12")},
        {R"({"Inserts":[{"Result":"0","TempId":"temp12","Id":"A1"}]})", failed(12, refused)},
        {R"({"Inserts":[{"Result":"OK","TempId":"temp13","Id":"A1"}]})", failed(12, refused)},
        {R"({"Inserts":[]})", failed(12, refused)},
        {R"({"Inserts":{}})", failed(12, refused)},
    };
    for (const auto& c : cases) {
        // Each case gets its own transport and connector, so no session or scripted reply carries
        // over from the case before.
        test::FakeHttpTransport local;
        local.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        local.on("POST", "/v1/update.php", ScriptedReply::json(c.answer));
        KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                            ConnectorEnvironment{.zone = Calendar::utc(), .transport = local.transport()},
                            KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
        // An empty lookup is enough, since the event has no parent to find.
        EXPECT_EQ(k.push({kestrunePushEvent(12, "Lunch")}, {}), std::vector<PushResult>{c.result})
            << c.answer;
    }
}

// The service stores the text it was sent, so the error names the subject as it went up.
TEST_F(KestrunePushTest, RefusedInsertNamesTheSubjectAsSent) {
    fake.on("POST", "/v1/update.php", ScriptedReply::json(R"({"Inserts":[]})"));
    // The subject is 300 characters long and 255 of them are sent. The error must show the
    // shortened text, not the one held in the event.
    const auto results = push({kestrunePushEvent(1, std::string(300, 's'))});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "Kestrune didn't save \u201C" + std::string(255, 's') + "\u201D.");
}

TEST_F(KestrunePushTest, UpdatesAndDeletesNotAcceptedByAListThatIsThereStayUnsaved) {
    const std::string change = "Kestrune didn't save a change.";
    const std::string deletion = "Kestrune didn't delete a record.";
    // Once a list has entries, an id it does not name counts as refused. In the first case E2 and
    // X2 are missing, so events 2 and 4 fail while 1 and 3 succeed. Both list forms follow the
    // same rule.
    const struct {
        const char* name;
        const char* answer;
        std::vector<PushResult> results;
    } cases[] = {
        {"partial lists",
         R"({"Updates":[{"Result":"OK","Id":"E1"}],"Deletes":{"X1":"1"}})",
         {saved(1, "E1"), failed(2, change), removed(3), failed(4, deletion)}},
        {"refusing lists",
         R"({"Updates":[{"Result":"0","Id":"E1"},{"Result":"0","Id":"E2"}],"Deletes":[{"Result":"0","Id":"X1"}]})",
         {failed(1, change), failed(2, change), failed(3, deletion), failed(4, deletion)}},
        {"object form refusing",
         R"({"Updates":{"E1":"error","E2":"OK"},"Deletes":{"X1":"no","X2":"ok"}})",
         {failed(1, change), saved(2, "E2"), failed(3, deletion), removed(4)}},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        local.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        local.on("POST", "/v1/update.php", ScriptedReply::json(c.answer));
        KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                            ConnectorEnvironment{.zone = Calendar::utc(), .transport = local.transport()},
                            KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
        // Updates and deletions go up as two requests and both get the same scripted answer. Each
        // batch reads only the list of its own kind, which is why one answer can hold both.
        const auto results = k.push({kestrunePushEvent(1, "one", "E1"), kestrunePushEvent(2, "two", "E2"),
                                     deletedEvent(3, "X1"), deletedEvent(4, "X2")},
                                    {});
        EXPECT_EQ(results, c.results) << c.name;
    }
}

TEST_F(KestrunePushTest, AFailingLaterBatchKeepsTheAnsweredOnesAndStopsSending) {
    int uploadsSeen = 0;
    fake.onRequest("POST", "/v1/update.php", [&uploadsSeen](const RecordedRequest& request) {
        // The second upload carries event 201 alone, as the first took 200 inserts. Its failure
        // falls between an answered batch and two that are not sent yet.
        if (++uploadsSeen == 2) {
            return ScriptedReply::failure(TransportError::Code::timedOut);
        }
        const Json body = Json::parse(request.body);
        Json accepted = Json::array();
        for (const auto& record : body["Inserts"]) {
            const std::string tempId = record["TempId"];
            accepted.push_back({{"Result", "OK"}, {"TempId", tempId}, {"Id", "R-" + tempId}});
        }
        return ScriptedReply::json(Json{{"Inserts", accepted}}.dump());
    });
    // The same mix of events as in the test of one batch per request, which needs four uploads
    // when nothing fails.
    std::vector<CalendarEvent> events;
    for (std::int64_t id = 1; id <= 201; ++id) {
        events.push_back(kestrunePushEvent(id, "New"));
    }
    events.push_back(kestrunePushEvent(300, "Changed", "E-300"));
    events.push_back(deletedEvent(301, "E-301"));
    events.push_back(deletedEvent(302, std::nullopt));
    const auto results = push(events);

    EXPECT_EQ(uploadsSeen, 2) << "nothing is sent after the failure";
    // The count does not shrink when sending stops: each event still gets a result, so the caller
    // can tell which rows remain to be pushed.
    ASSERT_EQ(results.size(), 204u);
    EXPECT_EQ(results[0], removed(302));
    // The removed row at index 0 shifts the inserts by one, so the index equals the local id.
    for (std::int64_t id = 1; id <= 200; ++id) {
        EXPECT_EQ(results[static_cast<std::size_t>(id)], saved(id, "R-temp" + std::to_string(id)));
    }
    const std::string timedOut = "Kestrune: " + TransportError::text(TransportError::Code::timedOut);
    EXPECT_EQ(results[201], failed(201, timedOut));
    // The update and the deletion were never sent, yet they report the error of the request that
    // stopped the push.
    EXPECT_EQ(results[202], failed(300, timedOut));
    EXPECT_EQ(results[203], failed(301, timedOut)) << "an unsent deletion keeps its row";
}

// A JSON object without the batch's list (or with it empty) is the service saying it has
// nothing to report: the updates and deletions are stored. Anything else that is not a list
// says nothing of the batch, which may or may not be stored: the events stay dirty and nothing
// more goes up to a service answering so.
TEST_F(KestrunePushTest, AnAnswerWithoutTheBatchsListSavesChangesAndAnythingElseFailsThem) {
    const std::string text = "Kestrune didn't say whether it saved the changes.";
    // Three requests are the login, the update and the deletion; two mean the push stopped after
    // the update. A null list counts as absent, so E1 is saved, while the text "OK" is not a list
    // and fails event 3. That failure comes with the last batch, so the count is still 3. An
    // Inserts list in the answer to an update is ignored.
    const struct {
        const char* answer;
        std::vector<PushResult> results;
        std::size_t requests; // the login and the updates sent
    } cases[] = {
        {R"({"Result":"1"})", {saved(1, "E1"), removed(3)}, 3},
        {R"({"Inserts":[{"Result":"OK","Id":"E1"}]})", {saved(1, "E1"), removed(3)}, 3},
        {R"({"Updates":[],"Deletes":{}})", {saved(1, "E1"), removed(3)}, 3},
        {R"({"Updates":null,"Deletes":"OK"})", {saved(1, "E1"), failed(3, text)}, 3},
        {R"({"Updates":"OK"})", {failed(1, text), failed(3, text)}, 2},
        {R"(["Updates"])", {failed(1, text), failed(3, text)}, 2},
        {"not json", {failed(1, text), failed(3, text)}, 2},
        {R"({"Updates":[{"Result":"OK","Id")", {failed(1, text), failed(3, text)}, 2},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        local.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
        local.on("POST", "/v1/update.php", ScriptedReply::json(c.answer));
        KestruneConnector k(KestruneAuth::make("me", "hash", "DEV-1"),
                            ConnectorEnvironment{.zone = Calendar::utc(), .transport = local.transport()},
                            KestruneConnector::Options{"7", "1.0", "https://kestrune.test/v1/"});
        // One update and one deletion give two batches, enough to show whether the second is still
        // sent after the first answer.
        const auto results = k.push({kestrunePushEvent(1, "one", "E1"), deletedEvent(3, "X1")}, {});
        EXPECT_EQ(results, c.results) << c.answer;
        EXPECT_EQ(local.requestCount(), c.requests) << c.answer;
    }
}

TEST_F(KestrunePushTest, AFailingFirstRequestGivesEveryEventItsError) {
    // The login succeeds and the first upload, the insert, gets status 500. The update is not sent
    // and takes over the same error.
    fake.on("POST", "/v1/update.php", ScriptedReply::text("", 500));
    const auto results = push({kestrunePushEvent(1, "new"), kestrunePushEvent(2, "changed", "E2")});
    const std::string text = "Kestrune answered 500 to update.php.";
    EXPECT_EQ(results, (std::vector<PushResult>{failed(1, text), failed(2, text)}));
}

TEST_F(KestrunePushTest, CategoryColoursComeFromTheConnectorsLookup) {
    acceptEverything();
    // The lookup is set on a connector that already exists and is used by the next push.
    connector->setCategoryColorLookup(kestruneMapping::colorLookup({Category{1, "Work", "FF8000", 3}}));
    CalendarEvent e = kestrunePushEvent(1, "Tagged");
    // Written in lower case while the category is "Work", so the name has to match regardless of
    // case.
    e.categories = {"work"};
    push({e});
    // The 3 is the last value of the Category, and the first and last byte pairs of its colour
    // change places: FF8000 becomes 0080FF.
    EXPECT_EQ(uploads().at(0)["Inserts"][0]["CategoryColors"], "3:0080FF");
    EXPECT_EQ(uploads().at(0)["Inserts"][0]["DeviceId"], "DEV-1");
}

} // namespace
} // namespace harbinet

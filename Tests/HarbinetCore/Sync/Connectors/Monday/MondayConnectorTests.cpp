// The monday.com connector's requests, board list, pull and write-back against a fake transport:
// the exact request, GraphQL errors, cursor paging, complete snapshots that refuse an answer
// without the data asked for, and the write-back's mutations and results.
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <date/date.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::FakeHttpTransport;
using test::RecordedRequest;
using test::ScriptedReply;

// Noon UTC on 10 March 2025. Local events start here and last one hour, which gives the 12:00:00
// and 13:00:00 expected in the column values.
const Instant mondayConnectorNow = Instant{date::sys_days{date::year{2025} / 3 / 10}} + 12h;

// One GraphQL request as the fake received it.
struct Sent {
    std::string document;
    Json variables;
};

// at() throws when a key is absent, so a request without a query or variables fails the test
// instead of comparing as empty.
Sent mondayConnectorSent(const HttpRequest& request) {
    const Json body = Json::parse(request.body);
    return {body.at("query").get<std::string>(), body.at("variables")};
}

// Runs one connector against one scripted transport. A test registers its answers, calls the
// connector and then reads sentRequests(). Answers are looked up when a request arrives, so they
// can be added after the connector is built.
class MondayFixture : public ::testing::Test {
protected:
    // Answers by the first word that tells the documents apart.
    using Answer = std::function<ScriptedReply(const Sent&)>;

    MondayFixture()
        : connector("tok-123",
                    ConnectorEnvironment{.clock = [] { return mondayConnectorNow; },
                                         .zone = *Calendar::named("UTC"),
                                         .transport = fake.transport()},
                    MondayConnector::Options{.endpoint = "https://monday.test/v2"}) {
        // This single handler takes any method and URL, so the text of the document alone selects
        // the reply.
        fake.onRequest("*", ".*", [this](const RecordedRequest& request) {
            const Json body = Json::parse(request.body);
            const Sent s{body.at("query").get<std::string>(), body.at("variables")};
            // Answers are tried in the order they were added and the first word found wins. A
            // broad word such as "boards" also matches "boards(ids: $b)", so a narrower one has to
            // be registered before it.
            for (const auto& [word, answer] : answers) {
                if (s.document.find(word) != std::string::npos) {
                    return answer(s);
                }
            }
            // A document that no answer fits gets a 500, which the connector reports as an error,
            // so an unexpected request does not pass as an empty success.
            return ScriptedReply::json("{}", 500);
        });
    }

    void answer(const std::string& word, Answer a) { answers.emplace_back(word, std::move(a)); }
    // A string literal lands here because std::function accepts only callables. The text and the
    // status are copied into the lambda, since it is called long after this method has returned.
    void answer(const std::string& word, const std::string& json, int status = 200) {
        answer(word, [json, status](const Sent&) { return ScriptedReply::json(json, status); });
    }

    // The requests keep the order in which they were sent, so tests can pick a step by its index.
    std::vector<Sent> sentRequests() const {
        std::vector<Sent> all;
        for (const auto& request : fake.requests()) {
            all.push_back(mondayConnectorSent(request));
        }
        return all;
    }

    // The bare id, such as "7", is what the pull sends as $b and what pulled events carry as
    // calendarRemoteId; the prefixed "m|7" is not sent.
    static SourceCalendar board(const std::string& id) {
        return SourceCalendar{"m|" + id, "m", id, "Board " + id, std::nullopt, true, false};
    }

    // Must stay declared before connector, which takes its transport from fake while it is being
    // constructed.
    FakeHttpTransport fake;
    std::vector<std::pair<std::string, Answer>> answers;
    MondayConnector connector;
};

// Catches SyncError only, so another exception, such as TransportError, passes through and fails
// the test. An empty result means that the call returned normally.
template <class Call> std::optional<SyncError> mondayConnectorSyncErrorOf(Call call) {
    try {
        call();
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

// ---- Requests ------------------------------------------------------------------------------

TEST_F(MondayFixture, QuerySendsTheRawTokenTheApiVersionAndTheValuesAsVariables) {
    answer("boards", R"({"data": {"boards": []}})");
    // The quote and the brace would break the document if the value were pasted into it, so this
    // shows that values travel beside it.
    const Json variables{{"b", {"9"}}, {"n", "Quote \" and } brace"}};
    // The result is what stands under "data", without the envelope around it.
    EXPECT_EQ(connector.query("query ($b: [ID!]) { boards(ids: $b) { id } }", variables),
              (Json{{"boards", Json::array()}}));

    ASSERT_EQ(fake.requestCount(), 1u);
    const HttpRequest request = fake.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://monday.test/v2");
    EXPECT_EQ(request.timeout, std::optional<Milliseconds>(60s));
    // The token goes out as it is, with no "Bearer " in front.
    const HttpHeaders headers{
        {"Authorization", "tok-123"}, {"Content-Type", "application/json"}, {"API-Version", "2024-10"}};
    EXPECT_EQ(request.headers, headers);
    EXPECT_EQ(Json::parse(request.body),
              (Json{{"query", "query ($b: [ID!]) { boards(ids: $b) { id } }"}, {"variables", variables}}));
}

TEST_F(MondayFixture, AnswersBecomeDataOrTheErrorTheUserReads) {
    // Each row pairs an answer with the data or the error it must give. A text message in errors
    // wins over error_message, and the data is then dropped. Without such a message error_message
    // is used, and if that is absent too, the data still counts. An array under "data" gives
    // neither data nor an error, so the caller has to decide. A status of 401 or 500 decides
    // before the body is looked at, and 5000 nested arrays count as unreadable.
    const struct {
        int status;
        std::string body;
        std::optional<Json> data;
        std::optional<SyncError> error;
    } cases[] = {
        {200, R"({"data": {"x": 1}})", Json{{"x", 1}}, std::nullopt},
        {200, R"({"errors": [{"message": "bad"}], "error_message": "other", "data": {"x": 1}})", std::nullopt,
         SyncError::server("monday.com: bad")},
        {200, R"({"errors": [], "error_message": "Rate limit exceeded"})", std::nullopt,
         SyncError::server("monday.com: Rate limit exceeded")},
        {200, R"({"errors": [{"code": "X"}], "error_message": "Not permitted"})", std::nullopt,
         SyncError::server("monday.com: Not permitted")},
        {200, R"({"errors": [{"message": 5}], "data": {"x": 1}})", Json{{"x", 1}}, std::nullopt},
        {200, R"({"data": []})", std::nullopt, std::nullopt},
        // Taken as an answer without data, garbage would pass a write as done; it is named as an
        // answer that could not be read, not one that left the data out.
        {200, "not json", std::nullopt, SyncError::server("monday.com sent an answer Harbinet couldn't read.")},
        {200, "[1]", std::nullopt, SyncError::server("monday.com sent an answer Harbinet couldn't read.")},
        {200, R"({"data": )" + std::string(5000, '[') + std::string(5000, ']') + "}", std::nullopt,
         SyncError::server("monday.com sent an answer Harbinet couldn't read.")},
        {401, R"({"errors": [{"message": "bad"}]})", std::nullopt,
         SyncError::unauthorized("monday.com sign-in expired. Sign in again.")},
        {500, "<h1>oops</h1>", std::nullopt, SyncError::server("monday.com answered 500.")},
    };
    for (const auto& c : cases) {
        // A transport and a connector for each row, so no reply or request carries over to the
        // next one.
        FakeHttpTransport local;
        local.on("POST", ".*", ScriptedReply::json(c.body, c.status));
        MondayConnector one("t", ConnectorEnvironment{.transport = local.transport()},
                            MondayConnector::Options{.endpoint = "https://monday.test/v2"});
        // Stays empty when query throws, which is why the rows with an error expect no data.
        std::optional<Json> data;
        const auto error =
            mondayConnectorSyncErrorOf([&] { data = one.query("{ me { id } }", Json::object()); });
        EXPECT_EQ(error, c.error) << c.body;
        EXPECT_EQ(data, c.data) << c.body;
    }

    // When no answer arrives at all, query lets the TransportError through instead of turning it
    // into a SyncError. A push handles the same failure differently and puts it into the event's
    // result.
    FakeHttpTransport offline;
    offline.on("POST", ".*", ScriptedReply::failure(TransportError::Code::cannotConnect));
    MondayConnector unreachable("t", ConnectorEnvironment{.transport = offline.transport()});
    EXPECT_THROW(unreachable.query("{ me { id } }", Json::object()), TransportError);
}

// ---- Boards --------------------------------------------------------------------------------

TEST_F(MondayFixture, OnlyBoardsWithAStartTimeDateColumnAreCalendars) {
    // A board counts only if one column has both the title, in any case, and the type date. Board
    // 2 has the title but the type timeline, and board 3 has no columns. A board with an absent or
    // empty id is skipped, since it could not be asked for later.
    answer("boards", R"({"data": {"boards": [
        {"id": "1", "name": "Events", "columns": [{"title": "Name", "type": "name"}, {"title": "start time", "type": "date"}]},
        {"id": "2", "name": "Wrong type", "columns": [{"title": "Start Time", "type": "timeline"}]},
        {"id": "3", "name": "No columns"},
        {"name": "No id", "columns": [{"title": "Start Time", "type": "date"}]},
        {"id": "", "name": "Empty id", "columns": [{"title": "Start Time", "type": "date"}]},
        {"id": 4, "columns": [{"title": "START TIME", "type": "date"}]}
    ]}})");
    // The numeric id 4 becomes the text "4", and its absent name becomes an empty string rather
    // than a reason to skip the board.
    const std::vector<RemoteCalendar> expected{{"1", "Events", std::nullopt, false, false},
                                               {"4", "", std::nullopt, false, false}};
    EXPECT_EQ(connector.listCalendars(), expected);
    const auto requests = sentRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].document,
              "{ boards(limit: 200, state: active) { id name columns { title type } } }");
    EXPECT_EQ(requests[0].variables, Json::object());
}

TEST_F(MondayFixture, ABoardListWithoutDataIsAnErrorNotAnEmptyAccount) {
    // None of these bodies holds a list of boards. An account without boards would answer with an
    // empty list, so the two cases must not be mixed up.
    for (const char* body :
         {R"({})", R"({"data": null})", R"({"data": {}})", R"({"data": {"boards": {}}})"}) {
        FakeHttpTransport local;
        local.on("POST", ".*", ScriptedReply::json(body));
        MondayConnector one("t", ConnectorEnvironment{.transport = local.transport()});
        EXPECT_EQ(mondayConnectorSyncErrorOf([&] { one.listCalendars(); }),
                  SyncError::server("monday.com answered without the data Harbinet asked for."))
            << body;
    }
}

// ---- Pull ----------------------------------------------------------------------------------

const char* boardColumns = R"([{"id": "date4", "title": "Start Time", "type": "date"},
                               {"id": "text1", "title": "Location", "type": "text"}])";

// The column's value is a JSON text inside the JSON, hence the inner dump(): for 2025-03-01 it is
// the string {"date":"2025-03-01"}, which the connector has to parse a second time.
std::string itemJson(const std::string& id, const std::string& day) {
    return Json{{"id", id},
                {"name", "Item " + id},
                {"updated_at", "2025-03-01T08:00:00Z"},
                {"column_values", {{{"id", "date4"}, {"value", Json{{"date", day}}.dump()}, {"text", day}}}}}
        .dump();
}

TEST_F(MondayFixture, PullFollowsCursorsAndReportsACompleteSnapshotWithTheStateUnchanged) {
    // Plays two boards. Board 7 spans three pages, and its item without an id must be left out.
    answer("boards(ids", [](const Sent& s) {
        if (s.variables.at("b") == Json::array({"7"})) {
            return ScriptedReply::json(std::string(R"({"data": {"boards": [{"columns": )") + boardColumns +
                                       R"(, "items_page": {"cursor": "c1", "items": [)" +
                                       itemJson("71", "2025-03-01") + "," + itemJson("72", "2025-03-02") +
                                       R"(, {"name": "no id"}]}}]}})");
        }
        // An empty list of boards is a proper answer and gives no items, unlike an answer that has
        // no list at all.
        return ScriptedReply::json(R"({"data": {"boards": []}})"); // board 8 is gone
    });
    // The cursor sent selects the page: c1 leads to item 73 and the cursor c2, and c2 leads to
    // item 74 and a null cursor, which ends the board.
    answer("next_items_page", [](const Sent& s) {
        if (s.variables.at("c") == "c1") {
            return ScriptedReply::json(R"({"data": {"next_items_page": {"cursor": "c2", "items": [)" +
                                       itemJson("73", "2025-03-03") + "]}}}");
        }
        return ScriptedReply::json(R"({"data": {"next_items_page": {"cursor": null, "items": [)" +
                                   itemJson("74", "2025-03-04") + "]}}}");
    });
    // The connector keeps nothing of its own between pulls, so an unrelated entry has to come back
    // untouched.
    const CalendarConnector::SyncState state{{"anything", "kept"}};
    const PullResult result = connector.pull(state, {board("7"), board("8")});

    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(change.event.externalId.value_or("?"));
        // Board 8 added nothing, so all the changes belong to board 7.
        EXPECT_EQ(change.event.calendarRemoteId, "7");
        EXPECT_EQ(change.modified, change.event.modifiedHH);
        EXPECT_FALSE(change.deleted);
        EXPECT_FALSE(change.parentExternalId);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"71", "72", "73", "74"}));
    // Stays true although board 8 was not found; a vanished board does not make the snapshot
    // partial.
    EXPECT_TRUE(result.isComplete);
    EXPECT_EQ(result.newState, state);
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());

    const auto requests = sentRequests();
    // Boards are read one after the other: three requests for board 7 (first page, c1, c2) and
    // then one for board 8.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].document, "query ($b: [ID!]) { boards(ids: $b) { columns { id title type } "
                                    "items_page(limit: 200) { cursor items "
                                    "{ id name updated_at column_values { id value text } } } } }");
    EXPECT_EQ(requests[0].variables, (Json{{"b", {"7"}}}));
    EXPECT_EQ(
        requests[1].document,
        "query ($c: String!) { next_items_page(limit: 200, cursor: $c) { cursor items { id name updated_at "
        "column_values { id value text } } } }");
    EXPECT_EQ(requests[1].variables, (Json{{"c", "c1"}}));
    EXPECT_EQ(requests[2].variables, (Json{{"c", "c2"}}));
    EXPECT_EQ(requests[3].variables, (Json{{"b", {"8"}}}));
}

TEST_F(MondayFixture, PullWithoutIncludedBoardsSendsNothing) {
    const CalendarConnector::SyncState state{{"k", "v"}};
    // With no boards to read, the result is complete and empty, and the state is still handed
    // back.
    const PullResult result = connector.pull(state, {});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.isComplete);
    EXPECT_EQ(result.newState, state);
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(MondayFixture, BoardWithoutAStartColumnGivesNoItemsAndNoFurtherPage) {
    // The only date column is titled "Due", so there is no start to read. The item is dropped, and
    // the cursor c1 is not followed because further pages could not give events either.
    answer("boards(ids", R"({"data": {"boards": [{"columns": [{"id": "d", "title": "Due", "type": "date"}],
        "items_page": {"cursor": "c1", "items": [{"id": "1"}]}}]}})");
    const PullResult result = connector.pull({}, {board("7")});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.isComplete);
    EXPECT_EQ(fake.requestCount(), 1u);
}

TEST_F(MondayFixture, AnAnswerWithoutTheDataAskedForFailsThePullInsteadOfEmptyingTheBoard) {
    const std::string columns = std::string(R"("columns": )") + boardColumns;
    // Valid but without items, and its cursor c1 forces a second request. The rows that use it
    // therefore test the next page alone.
    const std::string goodFirstPage =
        R"({"data": {"boards": [{)" + columns + R"(, "items_page": {"cursor": "c1", "items": []}}]}})";
    // An empty nextPage marks the rows that must fail on the first page, before a second request
    // is made. The name is printed when a row does not match.
    const struct {
        const char* name;
        std::string firstPage;
        std::string nextPage;
    } cases[] = {
        {"no data", R"({"account_id": 5})", ""},
        {"null data", R"({"data": null})", ""},
        {"no board list", R"({"data": {}})", ""},
        {"no item page", R"({"data": {"boards": [{)" + columns + "}]}}", ""},
        {"an item page without items",
         R"({"data": {"boards": [{)" + columns + R"(, "items_page": {"cursor": null}}]}})", ""},
        {"next page without data", goodFirstPage, R"({})"},
        {"next page missing", goodFirstPage, R"({"data": {}})"},
        {"next page items not a list", goodFirstPage, R"({"data": {"next_items_page": {"items": {}}}})"},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        local.onRequest("POST", ".*", [&](const RecordedRequest& request) {
            // Only the follow-up document contains next_items_page; the first one has items_page
            // without that prefix.
            const bool next = request.body.find("next_items_page") != std::string::npos;
            return ScriptedReply::json(next ? c.nextPage : c.firstPage);
        });
        MondayConnector one("t", ConnectorEnvironment{.transport = local.transport()});
        // A pull that returned here with no changes would claim a complete snapshot of an empty
        // board, so each row must end in an error.
        EXPECT_EQ(mondayConnectorSyncErrorOf([&] { one.pull({}, {board("7")}); }),
                  SyncError::server("monday.com answered without the data Harbinet asked for."))
            << c.name;
    }
    // Not an answer without the data: one that could not be read at all.
    FakeHttpTransport maintenance;
    maintenance.on("POST", ".*", ScriptedReply::json("<html>maintenance</html>"));
    MondayConnector one("t", ConnectorEnvironment{.transport = maintenance.transport()});
    EXPECT_EQ(mondayConnectorSyncErrorOf([&] { one.pull({}, {board("7")}); }),
              SyncError::server("monday.com sent an answer Harbinet couldn't read."));
}

TEST_F(MondayFixture, PullErrorsEndThePull) {
    // The last row answers the cursor c1 with c1 again. Following it would ask for the same page
    // forever, so the pull has to stop with an error.
    const std::pair<ScriptedReply, SyncError> cases[] = {
        {ScriptedReply::json(R"({"errors": [{"message": "Board not found"}]})"),
         SyncError::server("monday.com: Board not found")},
        {ScriptedReply::json("{}", 401),
         SyncError::unauthorized("monday.com sign-in expired. Sign in again.")},
        {ScriptedReply::json(R"({"data": {"next_items_page": {"cursor": "c1", "items": []}}})"),
         SyncError::server("monday.com sent the same page twice.")},
    };
    // The first page already gave item 1 before the next page fails, yet the pull throws and does
    // not return what it has read so far.
    for (const auto& [nextPage, expected] : cases) {
        FakeHttpTransport local;
        local.onRequest("POST", ".*", [&](const RecordedRequest& request) {
            if (request.body.find("next_items_page") != std::string::npos) {
                return nextPage;
            }
            return ScriptedReply::json(std::string(R"({"data": {"boards": [{"columns": )") + boardColumns +
                                       R"(, "items_page": {"cursor": "c1", "items": [)" +
                                       itemJson("1", "2025-03-01") + "]}}]}}");
        });
        MondayConnector one("t", ConnectorEnvironment{.transport = local.transport()});
        EXPECT_EQ(mondayConnectorSyncErrorOf([&] { one.pull({}, {board("7")}); }), expected)
            << expected.what();
    }
}

// ---- Push ----------------------------------------------------------------------------------

CalendarEvent mondayLocalEvent(std::int64_t id, const std::string& subject, std::optional<std::string> board,
                               std::optional<std::string> externalId = std::nullopt, bool deleted = false) {
    // The event lasts from noon to 13:00 UTC. Leaving out externalId makes an event that was never
    // sent, so a push has to create it; the id is what the push result refers to.
    CalendarEvent e(subject, mondayConnectorNow, mondayConnectorNow + 1h, false);
    e.autoid = id;
    e.calendarRemoteId = std::move(board);
    e.externalId = std::move(externalId);
    e.deleted = deleted;
    e.dirty = true;
    return e;
}

// The ids here, date4, date5 and long1, are the keys expected in the column values, while the
// titles tell the connector which event field goes into which column.
const std::string fullColumns = R"({"data": {"boards": [{"columns": [
    {"id": "date4", "title": "Start Time", "type": "date"}, {"id": "date5", "title": "End Time", "type": "date"},
    {"id": "long1", "title": "Comments", "type": "long_text"}]}]}})";

// Adds replies under which every write succeeds, for tests that look at the order and the content
// of the mutations.
class MondayPushFixture : public MondayFixture {
protected:
    MondayPushFixture() {
        answer("columns", fullColumns);
        // Returns the id as a number, counted up from 901, while the push result has to hold it as
        // text.
        answer("create_item", [this](const Sent&) {
            return ScriptedReply::json(R"({"data": {"create_item": {"id": )" + std::to_string(++created) +
                                       "}}}");
        });
        // The reply names item 1 whichever item was changed, so a result with the event's own id
        // shows that the id was not taken from here.
        answer("change_multiple_column_values",
               R"({"data": {"change_multiple_column_values": {"id": "1"}}})");
        answer("change_simple_column_value", R"({"data": {"change_simple_column_value": {"id": "1"}}})");
        answer("delete_item", R"({"data": {"delete_item": {"id": "1"}}})");
    }

    // Reduces each request to one word so that a test can compare the whole sequence. The words
    // are searched for anywhere in the document, and "columns {" stands for the question about a
    // board's columns.
    std::vector<std::string> documentsStartingWith() const {
        std::vector<std::string> words;
        for (const auto& s : sentRequests()) {
            for (const char* word : {"columns {", "create_item", "change_multiple_column_values",
                                     "change_simple_column_value", "delete_item"}) {
                if (s.document.find(word) != std::string::npos) {
                    words.emplace_back(word);
                    // One word per request keeps the list as long as the number of known requests.
                    break;
                }
            }
        }
        return words;
    }

    // Raised before use, so the first created item is 901.
    int created = 900;
};

TEST_F(MondayPushFixture, NewEventsAreCreatedWithTheirColumnValuesAndBoardsAskedOnce) {
    auto first = mondayLocalEvent(1, "Kick-off", "7");
    first.note = "Bring \"slides\"";
    // Two events share board 7 and the third is on board 8, so the columns may be asked for twice
    // in all, not three times.
    const std::vector<CalendarEvent> events{first, mondayLocalEvent(2, "Review", "7"),
                                            mondayLocalEvent(3, "Retro", "8")};
    const auto results = connector.push(events, {});

    // Results come in the order of the events. The second value is the new external id, the fourth
    // tells that a deletion is done, and the fifth is the error text.
    const std::vector<PushResult> expected{{1, "901", std::nullopt, false, std::nullopt},
                                           {2, "902", std::nullopt, false, std::nullopt},
                                           {3, "903", std::nullopt, false, std::nullopt}};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(documentsStartingWith(), (std::vector<std::string>{"columns {", "create_item", "create_item",
                                                                 "columns {", "create_item"}));

    const auto requests = sentRequests();
    EXPECT_EQ(requests[0].document, "query ($b: [ID!]) { boards(ids: $b) { columns { id title type } } }");
    EXPECT_EQ(requests[0].variables, (Json{{"b", {"7"}}}));
    EXPECT_EQ(requests[1].document, "mutation ($b: ID!, $n: String!, $v: JSON!) { create_item(board_id: $b, "
                                    "item_name: $n, column_values: "
                                    "$v, create_labels_if_missing: true) { id } }");
    EXPECT_EQ(requests[1].variables.at("b"), "7");
    EXPECT_EQ(requests[1].variables.at("n"), "Kick-off");
    // The column values travel as one JSON text.
    ASSERT_TRUE(requests[1].variables.at("v").is_string());
    // The text is parsed before comparing, so neither key order nor spacing matters. Start and end
    // are split into date and time, and the quotes in the note have to survive being encoded
    // twice.
    EXPECT_EQ(Json::parse(requests[1].variables.at("v").get<std::string>()),
              (Json{{"date4", {{"date", "2025-03-10"}, {"time", "12:00:00"}}},
                    {"date5", {{"date", "2025-03-10"}, {"time", "13:00:00"}}},
                    {"long1", {{"text", "Bring \"slides\""}}}}));
    // Index 4 is the create of "Retro", after the columns query for board 8 at index 3.
    EXPECT_EQ(requests[4].variables.at("b"), "8");
}

TEST_F(MondayPushFixture, ChangedItemsGetTheirColumnsThenTheirNameAndDeletedOnesAreDeleted) {
    // Both items exist on the server, since they have external ids; the second is also marked as
    // deleted.
    const std::vector<CalendarEvent> events{mondayLocalEvent(1, "Renamed", "7", "501"),
                                            mondayLocalEvent(2, "Gone", "7", "502", true)};
    const auto results = connector.push(events, {});
    // The changed item keeps its id 501, while the deleted one reports true and no id.
    const std::vector<PushResult> expected{{1, "501", std::nullopt, false, std::nullopt},
                                           {2, std::nullopt, std::nullopt, true, std::nullopt}};
    EXPECT_EQ(results, expected);
    // The name is not part of the column values and needs a mutation of its own. The delete needs
    // no columns, and those of board 7 were asked for only because of the change.
    EXPECT_EQ(documentsStartingWith(),
              (std::vector<std::string>{"columns {", "change_multiple_column_values",
                                        "change_simple_column_value", "delete_item"}));
    const auto requests = sentRequests();
    EXPECT_EQ(
        requests[1].document,
        "mutation ($b: ID!, $i: ID!, $v: JSON!) { change_multiple_column_values(board_id: $b, item_id: $i, "
        "column_values: $v, create_labels_if_missing: true) { id } }");
    EXPECT_EQ(requests[1].variables.at("b"), "7");
    EXPECT_EQ(requests[1].variables.at("i"), "501");
    EXPECT_TRUE(requests[1].variables.at("v").is_string());
    EXPECT_EQ(
        requests[2].document,
        "mutation ($b: ID!, $i: ID!, $n: String!) { change_simple_column_value(board_id: $b, item_id: $i, "
        "column_id: \"name\", value: $n) { id } }");
    // The name goes as plain text here, unlike the column values, which are JSON text.
    EXPECT_EQ(requests[2].variables, (Json{{"b", "7"}, {"i", "501"}, {"n", "Renamed"}}));
    EXPECT_EQ(requests[3].document, "mutation ($i: ID!) { delete_item(item_id: $i) { id } }");
    EXPECT_EQ(requests[3].variables, (Json{{"i", "502"}}));
}

TEST_F(MondayPushFixture, EventsThatNeedNoRequestOrCannotBeSent) {
    // The cases differ in board, external id and deleted flag. A deleted event that was never sent
    // has nothing to remove on the server, so it counts as done even without a board. An event
    // that does need a request fails without a board, and an empty board id counts as none.
    const std::vector<CalendarEvent> events{
        mondayLocalEvent(1, "Never sent", "7", std::nullopt, true),
        mondayLocalEvent(2, "Never sent, no board", std::nullopt, std::nullopt, true),
        mondayLocalEvent(3, "Review", std::nullopt),
        mondayLocalEvent(4, "Gone, no board", std::nullopt, "77", true),
        mondayLocalEvent(5, "Empty board", std::string()),
    };
    // The error names the event by its subject. Number 4 fails although the delete mutation takes
    // only the item id, so the board is checked for a deletion as well.
    const std::vector<PushResult> expected{
        {1, std::nullopt, std::nullopt, true, std::nullopt},
        {2, std::nullopt, std::nullopt, true, std::nullopt},
        {3, std::nullopt, std::nullopt, false, "No monday.com board for \u201CReview\u201D."},
        {4, std::nullopt, std::nullopt, false, "No monday.com board for \u201CGone, no board\u201D."},
        {5, std::nullopt, std::nullopt, false, "No monday.com board for \u201CEmpty board\u201D."},
    };
    EXPECT_EQ(connector.push(events, {}), expected);
    EXPECT_EQ(fake.requestCount(), 0u);
    EXPECT_TRUE(connector.push({}, {}).empty());
}

TEST_F(MondayFixture, CreateAnswersAndFailuresGiveEachEventItsOwnResult) {
    // The counters let each reply depend on how often it was asked for.
    int creates = 0;
    int columnQueries = 0;
    // The first question fails and costs event 1 its push. Event 2 makes the connector ask again,
    // so a failure is not remembered, while the good answer is used for all later events on board
    // 7.
    answer("columns", [&](const Sent&) {
        return ++columnQueries == 1 ? ScriptedReply::json("busy", 503) : ScriptedReply::json(fullColumns);
    });
    answer("create_item", [&](const Sent&) {
        // Event 1 never gets as far as a create, so case 1 answers event 2, case 2 event 3 and so
        // on; the default answers the unsaved event.
        switch (++creates) {
        case 1:
            return ScriptedReply::json(R"({"data": {"create_item": {"id": "abc"}}})");
        case 2:
            return ScriptedReply::json(R"({"data": {"create_item": {}}})");
        case 3:
            return ScriptedReply::failure(TransportError::Code::timedOut);
        case 4:
            return ScriptedReply::json(R"({"errors": [{"message": "Item name too long"}]})");
        default:
            return ScriptedReply::json(R"({"data": {"create_item": {"id": ""}}})");
        }
    });
    // The columns are accepted but the rename is refused, so event 7 is half written on the server
    // and must still be reported as failed.
    answer("change_multiple_column_values", R"({"data": {"change_multiple_column_values": {"id": "501"}}})");
    answer("change_simple_column_value", "{}", 500);

    CalendarEvent unsaved = mondayLocalEvent(0, "Unsaved", "7");
    // Clears the id that the helper had set; the result for an event without one carries 0.
    unsaved.autoid.reset();
    const std::vector<CalendarEvent> events{mondayLocalEvent(1, "Columns fail", "7"),
                                            mondayLocalEvent(2, "A", "7"),
                                            mondayLocalEvent(3, "B", "7"),
                                            mondayLocalEvent(4, "C", "7"),
                                            mondayLocalEvent(5, "D", "7"),
                                            unsaved,
                                            mondayLocalEvent(7, "Rename fails", "7", "501")};
    // Each failure stays with its own event and the push goes on. A create answered without an id,
    // or with an empty one, gives neither an external id nor an error. The timeout appears as the
    // transport's own text after "monday.com: ", and event 7 reports no id although 501 was known.
    const std::vector<PushResult> expected{
        {1, std::nullopt, std::nullopt, false, "monday.com answered 503."},
        {2, "abc", std::nullopt, false, std::nullopt},
        {3, std::nullopt, std::nullopt, false, std::nullopt},
        {4, std::nullopt, std::nullopt, false,
         "monday.com: " + std::string(TransportError(TransportError::Code::timedOut).what())},
        {5, std::nullopt, std::nullopt, false, "monday.com: Item name too long"},
        {0, std::nullopt, std::nullopt, false, std::nullopt},
        {7, std::nullopt, std::nullopt, false, "monday.com answered 500."},
    };
    EXPECT_EQ(connector.push(events, {}), expected);
    EXPECT_EQ(columnQueries, 2); // asked again after the failure, then kept
}

} // namespace
} // namespace harbinet

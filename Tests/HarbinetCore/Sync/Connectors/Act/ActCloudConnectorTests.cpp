// The Act! connector against a fake transport: sign-in, the one re-sign after a refused token,
// request statuses, the refusal of insecure addresses, the paged pull of the window and its
// refusal of pages that are not lists, and the write-back's requests and results.
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::FakeHttpTransport;
using test::RecordedRequest;
using test::ScriptedReply;

// 10 March 2025, 07:00 in the user's zone (five hours behind UTC).
const Instant cloudNow = Instant{date::sys_days{date::year{2025} / 3 / 10}} + 12h;

template <class Call> std::optional<SyncError> syncErrorOf(Call call) {
    try {
        call();
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

class ActFixture : public ::testing::Test {
protected:
    explicit ActFixture(const std::string& url = "https://act.example/")
        : connector(url, "Sales DB", "ann", "pa:ss w\xC3\xB6rd",
                    ConnectorEnvironment{.clock = [] { return cloudNow; },
                                         .zone = *Calendar::named("Etc/GMT+5"),
                                         .transport = fake.transport()}) {}

    void answerSignIn(const std::string& body = "\"tok\"\r\n") {
        fake.on("GET", "/act.web.api/authorize", ScriptedReply::text(body));
    }

    // Method and path (with the query) of every request.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (const auto& request : fake.requests()) {
            const RecordedRequest r = FakeHttpTransport::recorded(request);
            all.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
        }
        return all;
    }

    FakeHttpTransport fake;
    ActCloudConnector connector;
};

// ---- Sign-in and requests ------------------------------------------------------------------

TEST_F(ActFixture, SignsInWithBasicCredentialsAndSendsTheUnquotedTokenAfterwards) {
    answerSignIn();
    fake.on("GET", "/act.web.api/api/Activities/1", ScriptedReply::json(R"({"id": "1"})"));
    EXPECT_EQ(connector.send("GET", "/api/Activities/1", std::nullopt, true), (Json{{"id", "1"}}));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, "https://act.example/act.web.api/authorize");
    EXPECT_EQ(requests[0].timeout, std::optional<Milliseconds>(60s));
    EXPECT_EQ(requests[0].headers, (HttpHeaders{{"Authorization", "Basic YW5uOnBhOnNzIHfDtnJk"},
                                                {"Act-Database-Name", "Sales DB"}}));
    EXPECT_EQ(requests[1].url, "https://act.example/act.web.api/api/Activities/1");
    EXPECT_EQ(requests[1].timeout, std::optional<Milliseconds>(180s));
    EXPECT_EQ(requests[1].headers,
              (HttpHeaders{{"Authorization", "Bearer tok"}, {"Act-Database-Name", "Sales DB"}}));
    EXPECT_EQ(requests[1].body, "");

    // The token is kept: the next request signs in no more.
    fake.on("POST", "/act.web.api/api/Activities", ScriptedReply::json(R"({"id": 2})"));
    EXPECT_EQ(connector.send("POST", "/api/Activities", Json{{"subject", "A"}}, true), (Json{{"id", 2}}));
    ASSERT_EQ(fake.requestCount(), 3u);
    const HttpRequest post = fake.requests()[2];
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(post.body), (Json{{"subject", "A"}}));
}

TEST_F(ActFixture, SignInAnswers) {
    const SyncError unreadable = SyncError::server("Act! sent an answer Harbinet couldn't read.");
    const struct {
        int status;
        std::string body;
        std::optional<std::string> bearer;
        std::optional<SyncError> error;
    } cases[] = {
        {200, "\"tok\"\n", "Bearer tok", std::nullopt},
        {200, "  tok-2\r\n", "Bearer tok-2", std::nullopt},
        {200, "\"\"\n", std::nullopt, SyncError::unauthorized("Act! sign-in failed.")},
        {200, "", std::nullopt, SyncError::unauthorized("Act! sign-in failed.")},
        {200, "\"eyJhbGci.eyJzdWIi.c2ln-_+/w==\"", "Bearer eyJhbGci.eyJzdWIi.c2ln-_+/w==", std::nullopt},
        // Not a bearer token (RFC 6750 b64token): stored, it would go out with every request. An
        // answer that is none is one Harbinet couldn't read, not a refused sign-in.
        {200, "<html>\n<p>Signed in</p>\n</html>", std::nullopt, unreadable},
        {200, R"({"token": "tok"})", std::nullopt, unreadable},
        {200, R"("tok\r\nX-Other: 1")", std::nullopt, unreadable},
        {200, R"("tok" "more")", std::nullopt, unreadable},
        {200, "tok en", std::nullopt, unreadable},
        {200, "==", std::nullopt, unreadable},
        {200, std::string(5000, '[') + std::string(5000, ']'), std::nullopt, unreadable},
        {200, '"' + std::string(5000, '[') + '"', std::nullopt, unreadable},
        {401, "", std::nullopt,
         SyncError::unauthorized("Act! didn't accept that user name, password or database.")},
        {403, "denied", std::nullopt,
         SyncError::unauthorized("Act! didn't accept that user name, password or database.")},
        {500, "down", std::nullopt, SyncError::server("Act! answered 500.")},
        {302, "", std::nullopt, SyncError::server("Act! answered 302.")},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        local.on("GET", "/act.web.api/authorize", ScriptedReply{c.status, {}, c.body, {}, false, {}});
        local.on("GET", "/act.web.api/probe", ScriptedReply::json("{}"));
        ActCloudConnector one("https://act.example", "db", "u", "p",
                              ConnectorEnvironment{.transport = local.transport()});
        EXPECT_EQ(syncErrorOf([&] { one.login(); }), c.error) << c.status << " " << c.body;
        if (c.bearer) {
            one.send("GET", "/probe", std::nullopt, true);
            EXPECT_EQ(local.requests().back().header("Authorization"), c.bearer);
        }
    }
}

class InsecureActFixture : public ActFixture {
protected:
    InsecureActFixture() : ActFixture("http://act.example") {}
};

TEST_F(InsecureActFixture, CredentialsAreNeverSentToAnAddressThatIsNotHttps) {
    answerSignIn();
    const auto refused = SyncError::notConfigured("The Act! address must begin with https://.");
    EXPECT_EQ(syncErrorOf([&] { connector.login(); }), refused);
    EXPECT_EQ(syncErrorOf([&] { connector.pull({}, {}); }), refused);
    CalendarEvent event("A", cloudNow, cloudNow + 1h, false);
    event.autoid = 3;
    const std::vector<PushResult> expected{{3, std::nullopt, std::nullopt, false, refused.what()}};
    EXPECT_EQ(connector.push({event}, {}), expected);
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(ActFixture, ARefusedTokenCostsOneSignInAndOneRepeatNeverMore) {
    int signIns = 0;
    fake.onRequest("GET", "/act.web.api/authorize", [&](const RecordedRequest&) {
        return ScriptedReply::text("\"t" + std::to_string(++signIns) + "\"");
    });
    fake.once("GET", "/act.web.api/api/Activities/1", ScriptedReply::json("{}", 401));
    fake.on("GET", "/act.web.api/api/Activities/1", ScriptedReply::json(R"({"id": "1"})"));
    EXPECT_EQ(connector.send("GET", "/api/Activities/1", std::nullopt, true), (Json{{"id", "1"}}));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"GET /act.web.api/authorize", "GET /act.web.api/api/Activities/1",
                                        "GET /act.web.api/authorize", "GET /act.web.api/api/Activities/1"}));
    EXPECT_EQ(fake.requests()[3].header("Authorization"), "Bearer t2");

    fake.on("GET", "/act.web.api/api/Activities/2", ScriptedReply::json("{}", 401));
    const auto expired = SyncError::unauthorized("Act! sign-in expired. Sign in again.");
    EXPECT_EQ(syncErrorOf([&] { connector.send("GET", "/api/Activities/2", std::nullopt, true); }), expired);
    EXPECT_EQ(fake.requestCount(), 7u); // request, sign-in, request
    EXPECT_EQ(syncErrorOf([&] { connector.send("GET", "/api/Activities/2", std::nullopt, false); }), expired);
    EXPECT_EQ(fake.requestCount(), 8u); // without retry: the request only
}

TEST_F(ActFixture, AnswersToRequests) {
    answerSignIn();
    const struct {
        const char* method;
        int status;
        std::string body;
        std::optional<Json> answer;
        std::optional<SyncError> error;
    } cases[] = {
        {"DELETE", 404, "gone", std::nullopt, std::nullopt},
        {"DELETE", 200, "", std::nullopt, std::nullopt},
        {"GET", 404, "nope", std::nullopt, SyncError::server("Act! answered 404.")},
        {"PATCH", 404, "", std::nullopt, SyncError::server("Act! answered 404.")},
        {"GET", 204, "", std::nullopt, std::nullopt},
        {"GET", 200, "not json", std::nullopt,
         SyncError::server("Act! sent an answer Harbinet couldn't read.")},
        {"GET", 200, "[1, 2]", Json{1, 2}, std::nullopt},
        {"GET", 500, std::string(400, 'e'), std::nullopt, SyncError::server("Act! answered 500.")},
    };
    for (const auto& c : cases) {
        fake.once(c.method, "/act.web.api/x", ScriptedReply{c.status, {}, c.body, {}, false, {}});
        std::optional<Json> answer;
        EXPECT_EQ(syncErrorOf([&] { answer = connector.send(c.method, "/x", std::nullopt, true); }), c.error)
            << c.method << " " << c.status;
        EXPECT_EQ(answer, c.answer) << c.method << " " << c.status;
    }

    fake.once("GET", "/act.web.api/x", ScriptedReply::failure(TransportError::Code::timedOut));
    EXPECT_THROW(connector.send("GET", "/x", std::nullopt, true), TransportError);
}

TEST_F(ActFixture, SignOutForgetsTheToken) {
    answerSignIn();
    fake.on("GET", "/act.web.api/x", ScriptedReply::json("{}"));
    connector.login();
    connector.signOut();
    connector.send("GET", "/x", std::nullopt, true);
    EXPECT_EQ(lines(), (std::vector<std::string>{"GET /act.web.api/authorize", "GET /act.web.api/authorize",
                                                 "GET /act.web.api/x"}));
    EXPECT_EQ(connector.listCalendars(),
              (std::vector<RemoteCalendar>{{"activities", "Activities", std::nullopt, false, true}}));
}

// ---- Pull ----------------------------------------------------------------------------------

Json activities(int count, int unmappable = 0) {
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json row{{"startTime", "2025-03-12T09:00:00"},
                 {"subject", "A" + std::to_string(i)},
                 {"edited", "2025-03-01T08:00:00Z"}};
        if (i >= unmappable) {
            row["id"] = "id-" + std::to_string(i);
        }
        rows.push_back(row);
    }
    return rows;
}

const char* windowFilter =
    "$filter=(StartTime%20ge%202025-01-10T05:00:00Z%20and%20StartTime%20le%202026-05-10T05:00:00Z)";

TEST_F(ActFixture, PullReadsTheWindowPageByPageAsACompleteSnapshot) {
    answerSignIn();
    fake.onRequest("GET", "/act.web.api/api/Activities", [](const RecordedRequest& request) {
        const bool first = request.query.find("$skip=0&") != std::string::npos;
        return ScriptedReply::json(first ? activities(500, 20).dump() : "[]");
    });
    const CalendarConnector::SyncState state{{"kept", "as is"}};
    const PullResult result = connector.pull(state, {});

    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "GET /act.web.api/authorize",
                           std::string("GET /act.web.api/api/Activities?$top=500&$skip=0&") + windowFilter,
                           std::string("GET /act.web.api/api/Activities?$top=500&$skip=500&") + windowFilter,
                       }));
    ASSERT_EQ(result.changes.size(), 480u);
    EXPECT_EQ(result.changes.front().event.externalId, "id-20");
    EXPECT_EQ(result.changes.front().modified, result.changes.front().event.modifiedHH);
    EXPECT_TRUE(result.changes.front().modified);
    EXPECT_TRUE(result.isComplete);
    EXPECT_EQ(result.newState, state);
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());
}

TEST_F(ActFixture, PullStopsAtAShortPageAndFailsOnAnErrorOrAPageThatIsNotAList) {
    answerSignIn();
    fake.once("GET", "/act.web.api/api/Activities", ScriptedReply::json(activities(499).dump()));
    EXPECT_EQ(connector.pull({}, {}).changes.size(), 499u);
    EXPECT_EQ(fake.requestCount(), 2u);

    const std::pair<ScriptedReply, SyncError> secondPages[] = {
        {ScriptedReply::json("oops", 500), SyncError::server("Act! answered 500.")},
        {ScriptedReply::json(R"({"items": []})"),
         SyncError::server("Act! didn't answer with a list of activities.")},
        {ScriptedReply::json(""), SyncError::server("Act! didn't answer with a list of activities.")},
        {ScriptedReply::json("<html>"), SyncError::server("Act! sent an answer Harbinet couldn't read.")},
        {ScriptedReply::json("null"), SyncError::server("Act! didn't answer with a list of activities.")},
        {ScriptedReply::json("\"[]\""), SyncError::server("Act! didn't answer with a list of activities.")},
    };
    for (const auto& [reply, expected] : secondPages) {
        fake.once("GET", "/act.web.api/api/Activities", ScriptedReply::json(activities(500).dump()));
        fake.once("GET", "/act.web.api/api/Activities", reply);
        EXPECT_EQ(syncErrorOf([&] { connector.pull({}, {}); }), expected) << reply.body;
    }
}

// ---- Push ----------------------------------------------------------------------------------

CalendarEvent local(std::int64_t id, const std::string& subject,
                    std::optional<std::string> externalId = std::nullopt, bool deleted = false) {
    CalendarEvent e(subject, cloudNow, cloudNow + 1h, false);
    e.autoid = id;
    e.externalId = std::move(externalId);
    e.deleted = deleted;
    e.dirty = true;
    return e;
}

TEST_F(ActFixture, WriteBackCreatesChangesAndDeletesOneRequestPerEvent) {
    answerSignIn();
    fake.once("POST", "/act.web.api/api/Activities", ScriptedReply::json(R"({"id": 77})"));
    fake.once("POST", "/act.web.api/api/Activities", ScriptedReply::json(R"({"subject": "no id"})"));
    fake.once("POST", "/act.web.api/api/Activities", ScriptedReply::json(""));
    fake.on("PATCH", "/act.web.api/api/Activities/.*", ScriptedReply::json(R"({"id": "other"})"));
    fake.on("DELETE", "/act.web.api/api/Activities/.*", ScriptedReply::json("gone", 404));
    fake.on("GET", "/act.web.api/api/Activities", ScriptedReply::json("[]")); // no earlier attempt
    fake.on("GET", "/act.web.api/api/Activities/.*",
            ScriptedReply::json(R"({"id": "a/b", "subject": "Old"})"));

    const std::vector<CalendarEvent> events{
        local(1, "New"),
        local(2, "New, no id back"),
        local(3, "New, empty answer"),
        local(4, "Changed", "a/b"),
        local(5, "Gone", "g-1", true),
        local(6, "Never sent", std::nullopt, true),
    };
    const std::vector<PushResult> expected{
        {1, "77", std::nullopt, false, std::nullopt},
        {2, std::nullopt, std::nullopt, false, std::nullopt},
        {3, std::nullopt, std::nullopt, false, std::nullopt},
        {4, "a/b", std::nullopt, false, std::nullopt},
        {5, std::nullopt, std::nullopt, true, std::nullopt},
        {6, std::nullopt, std::nullopt, true, std::nullopt},
    };
    EXPECT_EQ(connector.push(events, {}), expected);
    // Each create is looked up by its marker first; a change reads the activity first.
    const std::string lookUp = "GET /act.web.api/api/Activities?$top=1&$filter=ExternalID%20eq%20'harbinet:";
    auto sentLines = lines();
    for (const std::size_t at : {1, 3, 5}) {
        EXPECT_EQ(sentLines.at(at).rfind(lookUp, 0), 0u) << sentLines.at(at);
        sentLines.at(at) = "look-up";
    }
    EXPECT_EQ(sentLines,
              (std::vector<std::string>{
                  "GET /act.web.api/authorize", "look-up", "POST /act.web.api/api/Activities", "look-up",
                  "POST /act.web.api/api/Activities", "look-up", "POST /act.web.api/api/Activities",
                  "GET /act.web.api/api/Activities/a%2Fb", "PATCH /act.web.api/api/Activities/a%2Fb",
                  "DELETE /act.web.api/api/Activities/g-1"}));
    const auto requests = fake.requests();
    // The whole record on create, wall-clock time in the user's zone, with the event's marker;
    // on change what differs from the activity as read; nothing on delete.
    Json record{{"subject", "New"},
                {"startTime", "2025-03-10T07:00:00"},
                {"endTime", "2025-03-10T08:00:00"},
                {"isTimeless", false},
                {"location", ""},
                {"details", ""},
                {"isPrivate", false},
                {"isCleared", false},
                {"isAlarmed", false},
                {"activityTypeName", "Meeting"}};
    const Json created = Json::parse(requests[2].body);
    EXPECT_EQ(created.value("externalID", "").rfind("harbinet:", 0), 0u);
    record["externalID"] = created.value("externalID", "");
    EXPECT_EQ(created, record);
    EXPECT_NE(Json::parse(requests[4].body).at("externalID"), record["externalID"]); // another event
    EXPECT_EQ(Json::parse(requests[8].body).at("subject"), "Changed");
    EXPECT_FALSE(Json::parse(requests[8].body).contains("id"));
    EXPECT_EQ(requests[9].body, "");
    EXPECT_EQ(requests[9].header("Content-Type"), std::nullopt);
    EXPECT_TRUE(connector.push({}, {}).empty());
}

// The answer to a change is not read: 204, an empty body or any JSON object saved it. An answer
// of another kind may not come from Act! at all: the event stays unsaved.
TEST_F(ActFixture, AChangeIsSavedByAnyWellFormedAnswer) {
    answerSignIn();
    const std::string notSaved = "Act! didn't save \u201CChanged\u201D (the answer didn't confirm it).";
    const struct {
        ScriptedReply reply;
        std::optional<std::string> error;
    } cases[] = {
        {ScriptedReply::text("", 204), std::nullopt},
        {ScriptedReply::text("", 200), std::nullopt},
        {ScriptedReply::json("{}"), std::nullopt},
        {ScriptedReply::json(R"({"id": "other"})"), std::nullopt},
        {ScriptedReply::json("[1]"), notSaved},
        {ScriptedReply::json("\"saved\""), notSaved},
        {ScriptedReply::text("<html>Sign in</html>", 200), "Act! sent an answer Harbinet couldn't read."},
    };
    fake.on("GET", "/act.web.api/api/Activities/a1", ScriptedReply::json(R"({"id": "a1"})"));
    for (const auto& c : cases) {
        fake.once("PATCH", "/act.web.api/api/Activities/a1", c.reply);
        const auto results = connector.push({local(1, "Changed", "a1")}, {});
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].error, c.error) << c.reply.body;
        EXPECT_EQ(results[0].externalId, c.error ? std::nullopt : std::optional<std::string>("a1"))
            << c.reply.body;
    }
}

TEST_F(ActFixture, AFailureStaysWithItsEventAndThePushGoesOn) {
    answerSignIn();
    fake.once("PATCH", "/act.web.api/api/Activities/2", ScriptedReply::json("Not Found", 404));
    fake.once("PATCH", "/act.web.api/api/Activities/3",
              ScriptedReply::failure(TransportError::Code::cannotConnect));
    fake.on("PATCH", "/act.web.api/api/Activities/.*", ScriptedReply::json(R"({"id": "x"})"));
    fake.on("GET", "/act.web.api/api/Activities/.*", ScriptedReply::json(R"({"id": "x"})"));
    const std::vector<CalendarEvent> events{local(1, "A", "1"), local(2, "B", "2"), local(3, "C", "3"),
                                            local(4, "D", "4")};
    const std::vector<PushResult> expected{
        {1, "1", std::nullopt, false, std::nullopt},
        // Deleted in Act! since it was read: gone, and the engine keeps the user's version.
        {2, std::nullopt, std::nullopt, true, std::nullopt},
        {3, std::nullopt, std::nullopt, false,
         "Act!: " + std::string(TransportError(TransportError::Code::cannotConnect).what())},
        {4, "4", std::nullopt, false, std::nullopt},
    };
    EXPECT_EQ(connector.push(events, {}), expected);
}

} // namespace
} // namespace harbinet

// The Graph connector's requests, calendar list and delta pull against a fake transport: the
// headers on every request, the account lookup, paging, the window key with its monthly reset,
// delta links used verbatim, the 410 restart, category failures that do not fail the pull, and
// links to another host refused before the token could go there.
#include "GraphFixture.h"
#include "Sync/Transport/TransportError.h"

namespace harbinet::graphTest {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;

const char* const defaultPrefer = "outlook.timezone=\"UTC\", outlook.body-content-type=\"text\"";
const char* const pagePrefer =
    "odata.maxpagesize=200, outlook.timezone=\"UTC\", outlook.body-content-type=\"text\"";

std::string graphConnectorPullItem(const std::string& id, const std::string& day = "2024-05-20") {
    return R"({"id":")" + id + R"(","subject":")" + id + R"(","start":{"dateTime":")" + day +
           R"(T09:00:00.0000000"},"end":{"dateTime":")" + day + R"(T10:00:00.0000000"}})";
}

std::string graphConnectorPullPage(const std::vector<std::string>& items, const std::string& linkKey = "",
                                   const std::string& link = "") {
    std::string body = R"({"value":[)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        body += (i ? "," : "") + items[i];
    }
    body += "]";
    if (!linkKey.empty()) {
        body += R"(,")" + linkKey + R"(":")" + link + R"(")";
    }
    return body + "}";
}

std::vector<std::string> externalIds(const PullResult& result) {
    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(*change.event.externalId + (change.deleted ? " (deleted)" : ""));
    }
    return ids;
}

struct GraphRequests : GraphFixture {};
struct GraphCalendarList : GraphFixture {};
struct GraphPull : GraphFixture {
    void noCategories() {
        http.on("GET", "/v1.0/me/outlook/masterCategories", ScriptedReply::json(R"({"value":[]})"));
    }
};

TEST_F(GraphRequests, EveryRequestPrefersUTCAndTextAndGoesThroughTheSession) {
    http.on("*", ".*", ScriptedReply::json("{}"));
    auto c = connector();
    c.request(root + "/me/events/x", "PATCH", Json{{"subject", "caf\xC3"}}, {{"X-Extra", "1"}});
    c.request(root + "/me/events", "GET", std::nullopt, {{"prefer", "odata.maxpagesize=5"}});

    const auto requests = http.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Prefer"), defaultPrefer);
    EXPECT_EQ(requests[0].header("X-Extra"), "1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer test-token");
    EXPECT_EQ(requests[0].timeout, std::chrono::seconds{60});
    EXPECT_EQ(requests[0].body, "{\"subject\":\"caf\xEF\xBF\xBD\"}"); // invalid UTF-8 still goes, replaced
    // A given "Prefer" replaces the default one; no body, no content type.
    int prefers = 0;
    for (const auto& [name, value] : requests[1].headers) {
        prefers += name == "Prefer" || name == "prefer";
    }
    EXPECT_EQ(prefers, 1);
    EXPECT_EQ(requests[1].header("Prefer"), "odata.maxpagesize=5");
    EXPECT_FALSE(requests[1].header("Content-Type"));
    EXPECT_TRUE(requests[1].body.empty());
}

TEST_F(GraphCalendarList, PagesThroughTheCalendarsWithTheirColours) {
    http.once(
        "GET", "/v1.0/me/calendars",
        ScriptedReply::json(graphConnectorPullPage(
            {R"({"id":"A","name":"Calendar","color":"lightTeal","hexColor":"","isDefaultCalendar":true})",
             R"({"name":"no id"})"},
            "@odata.nextLink", root + "/me/calendars?$top=100&$skip=100")));
    http.once("GET", "/v1.0/me/calendars",
              ScriptedReply::json(graphConnectorPullPage({R"({"id":"B","name":"Shared","canEdit":false})"})));
    EXPECT_EQ(connector().listCalendars(), (std::vector<RemoteCalendar>{
                                               {"A", "Calendar", 0xFF6DD4D0, false, true},
                                               {"B", "Shared", 0xFF4A90D9, true, false},
                                           }));
    // The account is stored already: no account query.
    EXPECT_EQ(sent(), (std::vector<std::string>{"GET /v1.0/me/calendars?$top=100",
                                                "GET /v1.0/me/calendars?$top=100&$skip=100"}));
}

TEST_F(GraphCalendarList, StoresTheAccountNameOnceAndIgnoresItsFailures) {
    session = std::make_shared<test::FakeGraphSession>(http.transport());
    http.once("GET", "/v1.0/me", ScriptedReply::json("{}", 500));
    http.once("GET", "/v1.0/me", ScriptedReply::failure(TransportError::Code::timedOut));
    http.once("GET", "/v1.0/me",
              ScriptedReply::json(R"({"mail":null,"userPrincipalName":"upn@example.org"})"));
    http.on("GET", "/v1.0/me/calendars", ScriptedReply::json(graphConnectorPullPage({})));

    auto c = connector();
    EXPECT_TRUE(c.listCalendars().empty());
    EXPECT_TRUE(c.listCalendars().empty());
    EXPECT_FALSE(session->account());
    EXPECT_TRUE(c.listCalendars().empty());
    EXPECT_EQ(session->account(), "upn@example.org");
    EXPECT_TRUE(c.listCalendars().empty());
    EXPECT_EQ(sent().front(), "GET /v1.0/me?$select=userPrincipalName,mail");
    EXPECT_EQ(sent().size(), 7u); // three account queries, four listings
}

TEST_F(GraphCalendarList, FailuresNameTheStatusAndForeignLinksAreRefused) {
    http.once("GET", "/v1.0/me/calendars", ScriptedReply::json("{}", 403));
    EXPECT_EQ(syncErrorOf([&] { connector().listCalendars(); }),
              SyncError::server("Microsoft calendar list failed (403)."));

    http.once("GET", "/v1.0/me/calendars",
              ScriptedReply::json(graphConnectorPullPage({R"({"id":"A"})"}, "@odata.nextLink",
                                                         "https://evil.example/v1.0/me/calendars")));
    EXPECT_EQ(syncErrorOf([&] { connector().listCalendars(); }),
              SyncError::server("Microsoft sent a link to another server."));
    EXPECT_EQ(http.requestCount(), 2u);
}

TEST_F(GraphPull, FirstPullReadsEveryCalendarInFullAndKeepsTheLinks) {
    http.on(
        "GET", "/v1.0/me/outlook/masterCategories",
        ScriptedReply::json(R"({"value":[{"displayName":"Blue","color":"preset7"},{"color":"preset1"}]})"));
    const std::string deltaA = root + "/me/calendars/A/calendarView/delta?$deltatoken=a1";
    const std::string deltaB = root + "/me/calendars/B%2F2/calendarView/delta?$deltatoken=b1";
    http.once("GET", "/v1.0/me/calendars/A/calendarView/delta",
              ScriptedReply::json(graphConnectorPullPage(
                  {graphConnectorPullItem("a1"), graphConnectorPullItem("a2")}, "@odata.nextLink",
                  root + "/me/calendars/A/calendarView/delta?$skiptoken=p2")));
    http.once("GET", "/v1.0/me/calendars/A/calendarView/delta",
              ScriptedReply::json(graphConnectorPullPage(
                  {graphConnectorPullItem("a3"), R"({"id":"a4","@removed":{}})", R"({"subject":"no id"})"},
                  "@odata.deltaLink", deltaA)));
    http.once("GET", "/v1.0/me/calendars/B%2F2/calendarView/delta",
              ScriptedReply::json(
                  graphConnectorPullPage({graphConnectorPullItem("b1")}, "@odata.deltaLink", deltaB)));

    const auto result = connector().pull({}, {included("A"), included("B/2")});

    EXPECT_EQ(externalIds(result), (std::vector<std::string>{"a1", "a2", "a3", "a4 (deleted)", "b1"}));
    EXPECT_EQ(result.changes[4].event.calendarRemoteId, "B/2");
    EXPECT_EQ(result.resetCalendars, (std::vector<std::string>{"A", "B/2"}));
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{
                                   {"window", windowKey}, {"delta.A", deltaA}, {"delta.B/2", deltaB}}));
    EXPECT_FALSE(result.isComplete);
    EXPECT_EQ(result.categories, (std::vector<Category>{{0, "Blue", "9DB7E8", 7}}));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "GET /v1.0/me/outlook/masterCategories",
                          "GET /v1.0/me/calendars/A/calendarView/delta?" + windowQuery,
                          "GET /v1.0/me/calendars/A/calendarView/delta?$skiptoken=p2",
                          "GET /v1.0/me/calendars/B%2F2/calendarView/delta?" + windowQuery,
                      }));
    const auto requests = http.requests();
    EXPECT_EQ(requests[0].header("Prefer"), defaultPrefer);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].header("Prefer"), pagePrefer) << i;
    }
}

TEST_F(GraphPull, SameMonthUsesTheDeltaLinksVerbatimAndDropsCalendarsNoLongerIncluded) {
    noCategories();
    const std::string savedA = root + "/me/calendars/A/calendarView/delta?$deltatoken=a1&x=%2F";
    http.once("GET", "/v1.0/me/calendars/A/calendarView/delta",
              ScriptedReply::json(
                  graphConnectorPullPage({graphConnectorPullItem("a9")}, "@odata.deltaLink",
                                         root + "/me/calendars/A/calendarView/delta?$deltatoken=a2")));
    http.once("GET", "/v1.0/me/calendars/C/calendarView/delta",
              ScriptedReply::json(graphConnectorPullPage({}, "@odata.deltaLink", root + "/c")));
    const CalendarConnector::SyncState state{
        {"window", windowKey}, {"delta.A", savedA}, {"delta.gone", root + "/gone"}};

    const auto result = connector().pull(state, {included("A"), included("C")});

    EXPECT_EQ(http.requests().at(1).url, savedA);
    EXPECT_EQ(externalIds(result), (std::vector<std::string>{"a9"}));
    EXPECT_EQ(result.resetCalendars, (std::vector<std::string>{"C"})); // C had no link yet
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{
                                   {"window", windowKey},
                                   {"delta.A", root + "/me/calendars/A/calendarView/delta?$deltatoken=a2"},
                                   {"delta.C", root + "/c"}}));
}

TEST_F(GraphPull, ANewMonthReadsEveryCalendarInFullAgain) {
    noCategories();
    http.on("GET", "/v1.0/me/calendars/[AB]/calendarView/delta",
            ScriptedReply::json(graphConnectorPullPage({}, "@odata.deltaLink", root + "/d")));
    const CalendarConnector::SyncState state{
        {"window", "202402"}, {"delta.A", root + "/old-a"}, {"delta.B", root + "/old-b"}};

    const auto result = connector().pull(state, {included("A"), included("B")});

    EXPECT_EQ(result.resetCalendars, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          "GET /v1.0/me/outlook/masterCategories",
                          "GET /v1.0/me/calendars/A/calendarView/delta?" + windowQuery,
                          "GET /v1.0/me/calendars/B/calendarView/delta?" + windowQuery,
                      }));
    EXPECT_EQ(result.newState.at("window"), windowKey);
}

TEST_F(GraphPull, A410OnALaterPageDropsOnlyThatCalendarsChanges) {
    noCategories();
    http.once("GET", "/v1.0/me/calendars/A/calendarView/delta",
              ScriptedReply::json(
                  graphConnectorPullPage({graphConnectorPullItem("a1")}, "@odata.deltaLink", root + "/a")));
    http.once("GET", "/v1.0/me/calendars/B/calendarView/delta",
              ScriptedReply::json(
                  graphConnectorPullPage({graphConnectorPullItem("b-early")}, "@odata.nextLink",
                                         root + "/me/calendars/B/calendarView/delta?$skiptoken=2")));
    http.once("GET", "/v1.0/me/calendars/B/calendarView/delta", ScriptedReply::json("{}", 410));
    http.once("GET", "/v1.0/me/calendars/B/calendarView/delta",
              ScriptedReply::json(graphConnectorPullPage({graphConnectorPullItem("b-full")},
                                                         "@odata.deltaLink", root + "/b")));
    const CalendarConnector::SyncState state{
        {"window", windowKey},
        {"delta.A", root + "/me/calendars/A/calendarView/delta?$deltatoken=1"},
        {"delta.B", root + "/me/calendars/B/calendarView/delta?$deltatoken=1"}};

    const auto result = connector().pull(state, {included("A"), included("B")});

    EXPECT_EQ(externalIds(result), (std::vector<std::string>{"a1", "b-full"}));
    EXPECT_EQ(result.resetCalendars, (std::vector<std::string>{"B"}));
    EXPECT_EQ(result.newState.at("delta.B"), root + "/b");
    EXPECT_EQ(sent().back(), "GET /v1.0/me/calendars/B/calendarView/delta?" + windowQuery);
}

TEST_F(GraphPull, StatusesThatFailThePull) {
    struct Case {
        std::vector<int> statuses; // answers to the calendar's pages, in order
        std::string error;
    };
    const Case cases[] = {
        {{410, 410}, "Microsoft events failed (410)."},
        {{403}, "Microsoft events failed (403)."},
        {{410, 500}, "Microsoft events failed (500)."},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        session = std::make_shared<test::FakeGraphSession>(local.transport(), "me@example.org");
        local.on("GET", "/v1.0/me/outlook/masterCategories", ScriptedReply::json(R"({"value":[]})"));
        for (int status : c.statuses) {
            local.once("GET", "/v1.0/me/calendars/A/calendarView/delta", ScriptedReply::json("{}", status));
        }
        const CalendarConnector::SyncState state{
            {"window", windowKey}, {"delta.A", root + "/me/calendars/A/calendarView/delta?t=1"}};
        EXPECT_EQ(syncErrorOf([&] { connector().pull(state, {included("A")}); }), SyncError::server(c.error));
    }
}

TEST_F(GraphPull, CategoryFailuresLeaveThePullGoing) {
    http.once("GET", "/v1.0/me/outlook/masterCategories", ScriptedReply::json("{}", 500));
    http.once("GET", "/v1.0/me/outlook/masterCategories",
              ScriptedReply::failure(TransportError::Code::cannotConnect));
    http.on("GET", "/v1.0/me/calendars/A/calendarView/delta",
            ScriptedReply::json(
                graphConnectorPullPage({graphConnectorPullItem("a1")}, "@odata.deltaLink", root + "/a")));
    for (int i = 0; i < 2; ++i) {
        const auto result = connector().pull({}, {included("A")});
        EXPECT_TRUE(result.categories.empty());
        EXPECT_EQ(externalIds(result), (std::vector<std::string>{"a1"}));
    }
}

TEST_F(GraphPull, CategoriesOrPagesOfAnotherKindFailThePull) {
    // The categories are read first: with them refused no page is asked for. (A rule for the
    // page path set with `on` would answer before any `once` of the loop.)
    // Taken as empty, garbage would read as "no categories" or "no changes" without a word.
    for (const auto& reply : {ScriptedReply::text("<html>"), ScriptedReply::json("[]"),
                              ScriptedReply::json(R"({"value": {}})")}) {
        for (const bool categories : {true, false}) {
            const char* path =
                categories ? "/v1.0/me/outlook/masterCategories" : "/v1.0/me/calendars/A/calendarView/delta";
            http.once("GET", "/v1.0/me/outlook/masterCategories",
                      categories ? reply : ScriptedReply::json(R"({"value":[]})"));
            if (!categories) {
                http.once("GET", path, reply);
            }
            try {
                connector().pull({}, {included("A")});
                ADD_FAILURE() << path << ": " << reply.body;
            } catch (const SyncError& error) {
                EXPECT_EQ(error, SyncError::server("Microsoft sent an answer Harbinet couldn't read."))
                    << path;
            }
        }
    }
}

TEST_F(GraphPull, WithoutCalendarsOnlyTheCategoriesAreRead) {
    http.on("GET", "/v1.0/me/outlook/masterCategories",
            ScriptedReply::json(R"({"value":[{"displayName":"Red","color":"preset0"}]})"));
    const auto result = connector().pull({{"window", "201901"}, {"delta.A", root + "/a"}}, {});
    EXPECT_TRUE(result.changes.empty());
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{{"window", windowKey}}));
    EXPECT_EQ(result.categories.size(), 1u);
    EXPECT_EQ(http.requestCount(), 1u);
}

TEST_F(GraphPull, LinksToAnotherHostFailThePullBeforeTheyAreFollowed) {
    noCategories();
    const std::string evil = "https://evil.example/v1.0/me/calendars/A/calendarView/delta?$skiptoken=2";
    struct Case {
        const char* name;
        CalendarConnector::SyncState state;
        std::optional<std::string> firstPage; // none: nothing is fetched for the calendar
    };
    const Case cases[] = {
        {"next link", {}, graphConnectorPullPage({graphConnectorPullItem("a1")}, "@odata.nextLink", evil)},
        {"delta link", {}, graphConnectorPullPage({graphConnectorPullItem("a1")}, "@odata.deltaLink", evil)},
        {"saved delta link", {{"window", windowKey}, {"delta.A", evil}}, std::nullopt},
        {"another port", {}, graphConnectorPullPage({}, "@odata.nextLink", "http://127.0.0.1:8766/v1.0/x")},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        session = std::make_shared<test::FakeGraphSession>(local.transport(), "me@example.org");
        local.on("GET", "/v1.0/me/outlook/masterCategories", ScriptedReply::json(R"({"value":[]})"));
        if (c.firstPage) {
            local.once("GET", "/v1.0/me/calendars/A/calendarView/delta", ScriptedReply::json(*c.firstPage));
        }
        EXPECT_EQ(syncErrorOf([&] { connector().pull(c.state, {included("A")}); }),
                  SyncError::server("Microsoft sent a link to another server."))
            << c.name;
        for (const auto& request : local.requests()) {
            EXPECT_TRUE(request.url.starts_with(root)) << c.name << ": " << request.url;
        }
        EXPECT_EQ(local.requestCount(), c.firstPage ? 2u : 1u) << c.name;
    }
}

TEST_F(GraphPull, SessionAndTransportFailuresPassThrough) {
    noCategories();
    http.once("GET", "/v1.0/me/calendars/A/calendarView/delta",
              ScriptedReply::failure(TransportError::Code::timedOut));
    EXPECT_THROW(connector().pull({}, {included("A")}), TransportError);

    session->signOut();
    EXPECT_EQ(syncErrorOf([&] { connector().pull({}, {included("A")}); }), SyncError::notSignedIn());
}

TEST_F(GraphPull, SignOutForgetsTheSessionsSignIn) {
    connector().signOut();
    EXPECT_TRUE(session->signedOut());
}

} // namespace
} // namespace harbinet::graphTest

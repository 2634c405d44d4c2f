// Guards the requests and answers of the calendar list and the pull: the exact queries of a
// first load and of a sync-token pull, paging, the one reset after 410, calendars skipped on
// 403 and 404, failures that end the pull, and the sync state built from what answered.
#include "GoogleConnectorFixture.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::ScriptedReply;
using test::utcTime;

SourceCalendar googleConnectorPullIncluded(const std::string& remoteId) {
    return SourceCalendar{"g1|" + remoteId, "g1", remoteId, remoteId, std::nullopt, true, false};
}

std::string item(const std::string& id) {
    return R"({"id": ")" + id + R"(", "summary": ")" + id +
           R"(", "start": {"dateTime": "2026-03-10T09:00:00Z"}})";
}

std::string page(const std::vector<std::string>& ids, const std::string& tail) {
    std::string items;
    for (const auto& id : ids) {
        items += (items.empty() ? "" : ",") + item(id);
    }
    return R"({"items": [)" + items + "]" + (tail.empty() ? "" : ", " + tail) + "}";
}

std::vector<std::string> changedIds(const PullResult& result) {
    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(change.event.externalId.value_or("-") + "@" +
                      change.event.calendarRemoteId.value_or("-"));
    }
    return ids;
}

bool has(const test::RecordedRequest& request, const std::string& queryPart) {
    return request.query.find(queryPart) != std::string::npos;
}

class GooglePull : public test::GoogleConnectorFixture {};

// ---- Calendar list -------------------------------------------------------------------------

TEST_F(GooglePull, CalendarListFollowsPagesAndReadsEachCalendar) {
    http.onRequest("GET", "/calendar/v3/users/me/calendarList", [](const test::RecordedRequest& request) {
        if (has(request, "pageToken=p2")) {
            return ScriptedReply::json(R"({"items": [
                {"id": "holidays", "accessRole": "freeBusyReader", "backgroundColor": "blue"},
                {"id": "plain", "primary": "yes"}]})");
        }
        return ScriptedReply::json(R"({"items": [
            {"id": "me@example.org", "summary": "Me", "accessRole": "owner", "primary": true, "backgroundColor": "#9fe1e7"},
            {"id": "team@group.example", "summaryOverride": "Team", "summary": "Team, shared", "accessRole": "writer"},
            {"summary": "no id"}, 7],
            "nextPageToken": "p2"})");
    });

    const std::vector<RemoteCalendar> expected{
        {"me@example.org", "Me", 0xFF9FE1E7u, false, true},
        {"team@group.example", "Team", std::nullopt, false, false},
        {"holidays", "holidays", std::nullopt, true, false},
        {"plain", "plain", std::nullopt, true, false},
    };
    EXPECT_EQ(connector.listCalendars(), expected);

    const auto requests = seen();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "maxResults=250&minAccessRole=reader");
    EXPECT_EQ(requests[1].query, "maxResults=250&minAccessRole=reader&pageToken=p2");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer test-token");
    EXPECT_EQ(secrets->get("g1.account"), "me@example.org");
}

TEST_F(GooglePull, CalendarListNeverReplacesAStoredAccount) {
    secrets->set("Work account", "g1.account");
    http.on("GET", "/calendar/v3/users/me/calendarList",
            ScriptedReply::json(R"({"items": [{"id": "me@example.org", "primary": true}]})"));
    connector.listCalendars();
    EXPECT_EQ(secrets->get("g1.account"), "Work account");
}

TEST_F(GooglePull, CalendarListFailures) {
    // A 401 that the session still gets after refreshing its token is a failure like any other.
    http.on("POST", "/token", ScriptedReply::json(R"({"access_token": "fresh", "expires_in": 3600})"));
    http.once("GET", "/calendar/v3/users/me/calendarList", ScriptedReply::json("{}", 401));
    http.once("GET", "/calendar/v3/users/me/calendarList", ScriptedReply::json("{}", 401));
    expectServerError([this] { connector.listCalendars(); }, "Google calendar list failed (401).");
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer fresh");

    // A service that hands out the same page again would otherwise keep the sync busy for ever.
    http.on("GET", "/calendar/v3/users/me/calendarList",
            ScriptedReply::json(R"({"items": [], "nextPageToken": "again"})"));
    expectServerError([this] { connector.listCalendars(); }, "Google Calendar sent the same page twice.");
}

// ---- Pull ----------------------------------------------------------------------------------

TEST_F(GooglePull, FirstLoadThenSyncToken) {
    http.on("GET", "/calendar/v3/calendars/team%40group.example/events",
            ScriptedReply::json(page({"e1"}, R"("nextSyncToken": "s+1/=")")));

    const auto first = connector.pull({}, {googleConnectorPullIncluded("team@group.example")});
    EXPECT_EQ(changedIds(first), std::vector<std::string>{"e1@team@group.example"});
    EXPECT_EQ(first.newState, (CalendarConnector::SyncState{{"token.team@group.example", "s+1/="}}));
    EXPECT_FALSE(first.isComplete);
    EXPECT_TRUE(first.resetCalendars.empty());

    connector.pull(first.newState, {googleConnectorPullIncluded("team@group.example")});
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 2u);
    // Three calendar months back from 06:00 in New York (daylight time) is 06:00 standard time.
    EXPECT_EQ(requests[0].query, "maxResults=2500&singleEvents=false&timeMin=2025-12-15T11:00:00Z");
    EXPECT_EQ(requests[1].query, "maxResults=2500&showDeleted=true&singleEvents=false&syncToken=s%2B1/%3D");
}

TEST_F(GooglePull, PagesRepeatTheRequestAndOnlyTheLastTokenCounts) {
    http.onRequest("GET", "/calendar/v3/calendars/cal/events", [this](const test::RecordedRequest& request) {
        if (!has(request, "pageToken=p2")) {
            now += std::chrono::minutes{1}; // the next page still asks for the first page's window
            return ScriptedReply::json(page({"e1"}, R"("nextPageToken": "p2", "nextSyncToken": "early")"));
        }
        return ScriptedReply::json(page({"e2"}, R"("nextSyncToken": "s2")"));
    });

    const auto first = connector.pull({{"token.gone", "x"}}, {googleConnectorPullIncluded("cal")});
    EXPECT_EQ(changedIds(first), (std::vector<std::string>{"e1@cal", "e2@cal"}));
    EXPECT_EQ(first.newState, (CalendarConnector::SyncState{{"token.cal", "s2"}}));

    connector.pull({{"token.cal", "s1"}}, {googleConnectorPullIncluded("cal")});
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].query, "maxResults=2500&singleEvents=false&timeMin=2025-12-15T11:00:00Z");
    EXPECT_EQ(requests[1].query,
              "maxResults=2500&pageToken=p2&singleEvents=false&timeMin=2025-12-15T11:00:00Z");
    EXPECT_EQ(requests[2].query, "maxResults=2500&showDeleted=true&singleEvents=false&syncToken=s1");
    EXPECT_EQ(requests[3].query,
              "maxResults=2500&pageToken=p2&showDeleted=true&singleEvents=false&syncToken=s1");
}

TEST_F(GooglePull, ExpiredTokenResetsTheCalendarOnceAndDropsWhatItCollected) {
    http.on("GET", "/calendar/v3/calendars/B/events",
            ScriptedReply::json(page({"b1"}, R"("nextSyncToken": "sb2")")));
    http.onRequest("GET", "/calendar/v3/calendars/A/events", [](const test::RecordedRequest& request) {
        if (!has(request, "syncToken=")) {
            return ScriptedReply::json(page({"a2"}, R"("nextSyncToken": "sa2")"));
        }
        if (!has(request, "pageToken=")) {
            return ScriptedReply::json(page({"a1"}, R"("nextPageToken": "p2")"));
        }
        return ScriptedReply::json(R"({"error": "gone"})", 410);
    });

    const auto result = connector.pull({{"token.A", "sa"}, {"token.B", "sb"}},
                                       {googleConnectorPullIncluded("B"), googleConnectorPullIncluded("A")});
    EXPECT_EQ(changedIds(result), (std::vector<std::string>{"b1@B", "a2@A"}));
    EXPECT_EQ(result.resetCalendars, std::vector<std::string>{"A"});
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{{"token.A", "sa2"}, {"token.B", "sb2"}}));
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_TRUE(has(requests[3], "timeMin=") && !has(requests[3], "showDeleted"));
}

TEST_F(GooglePull, ASecondExpiredTokenFailsThePull) {
    http.on("GET", "/calendar/v3/calendars/A/events", ScriptedReply::json("{}", 410));
    expectServerError(
        [this] {
            connector.pull({{"token.A", "sa"}}, {googleConnectorPullIncluded("A")});
        },
        "Google events failed (410).");
    EXPECT_EQ(http.requestCount(), 2u);
}

TEST_F(GooglePull, RefusedCalendarsAreSkippedAndLoseTheirToken) {
    http.on("GET", "/calendar/v3/calendars/A/events", ScriptedReply::json("{}", 403));
    http.on("GET", "/calendar/v3/calendars/B/events", ScriptedReply::json("{}", 404));
    http.on("GET", "/calendar/v3/calendars/C/events",
            ScriptedReply::json(page({"c1"}, R"("nextSyncToken": "sc2")")));

    const auto result = connector.pull({{"token.A", "sa"}, {"token.B", "sb"}, {"token.C", "sc"}},
                                       {googleConnectorPullIncluded("A"), googleConnectorPullIncluded("B"),
                                        googleConnectorPullIncluded("C")});
    EXPECT_EQ(changedIds(result), std::vector<std::string>{"c1@C"});
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{{"token.C", "sc2"}}));
}

TEST_F(GooglePull, FailuresEndThePull) {
    http.once("GET", "/calendar/v3/calendars/A/events", ScriptedReply::json("{}", 500));
    expectServerError([this] { connector.pull({}, {googleConnectorPullIncluded("A")}); },
                      "Google events failed (500).");

    http.once("GET", "/calendar/v3/calendars/A/events",
              ScriptedReply::failure(TransportError::Code::timedOut));
    EXPECT_THROW(connector.pull({}, {googleConnectorPullIncluded("A")}), TransportError);

    http.on("GET", "/calendar/v3/calendars/A/events",
            ScriptedReply::json(R"({"items": [], "nextPageToken": "p"})"));
    expectServerError([this] { connector.pull({}, {googleConnectorPullIncluded("A")}); },
                      "Google Calendar sent the same page twice.");
}

TEST_F(GooglePull, ItemsWithoutIdsAreSkippedAndAnswersOfAnotherKindFailThePull) {
    http.on(
        "GET", "/calendar/v3/calendars/B/events",
        ScriptedReply::json(R"({"items": [{"summary": "no id"}, {"id": "", "start": {"date": "2026-03-10"}},
                                    {"id": "b1", "start": {"date": "2026-03-10"}}], "nextSyncToken": ""})"));
    const auto result = connector.pull({}, {googleConnectorPullIncluded("B")});
    EXPECT_EQ(changedIds(result), std::vector<std::string>{"b1@B"});
    EXPECT_TRUE(result.newState.empty());

    // Taken as an empty page, garbage would read as "no changes" and save no error.
    for (const auto& reply :
         {ScriptedReply::text("not json"), ScriptedReply::json("[]"), ScriptedReply::json(R"({"items": {}})"),
          ScriptedReply::json(R"({"items": )" + std::string(100'000, '[') + std::string(100'000, ']') +
                              "}")}) {
        http.once("GET", "/calendar/v3/calendars/A/events", reply);
        expectServerError(
            [this] {
                connector.pull({{"token.A", "sa"}},
                               {googleConnectorPullIncluded("A"), googleConnectorPullIncluded("B")});
            },
            "Google sent an answer Harbinet couldn't read.");
    }
}

TEST_F(GooglePull, SignedOutSessionFailsBeforeAnyRequest) {
    secrets->set("me@example.org", "g1.account");
    connector.signOut();
    EXPECT_FALSE(secrets->get("g1.refresh"));
    EXPECT_FALSE(secrets->get("g1.account"));
    try {
        connector.pull({}, {googleConnectorPullIncluded("A")});
        ADD_FAILURE() << "pulled without a sign-in";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::notSignedIn());
    }
    EXPECT_EQ(http.requestCount(), 0u);
}

TEST_F(GooglePull, NoIncludedCalendarsAsksNothingAndDropsEveryToken) {
    const auto result = connector.pull({{"token.A", "sa"}}, {});
    EXPECT_EQ(result, PullResult{});
    EXPECT_EQ(http.requestCount(), 0u);
}

} // namespace
} // namespace harbinet

// The HubSpot pull: the first read lists everything, later reads search from the mark; cursors
// are followed (and encoded once); the archive is paged and filtered by archive time; the mark
// moves only after a type's last page, and a failed request leaves it where it was.
#include "HubSpotFixture.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::FakeHttpTransport;
using test::RecordedRequest;
using test::ScriptedReply;
using test::utc;
using namespace std::chrono_literals;

// Compared as part of the URL text, so the order and the plain, unencoded commas both matter. The
// search test expects the same six names in the same order as a JSON array.
const std::string meetingProperties =
    "hs_meeting_title,hs_meeting_body,hs_meeting_start_time,hs_meeting_end_time,hs_meeting_location,"
    "hs_lastmodifieddate";

// The start is fixed and readable so that the record always becomes an event. The modification
// time is free text, which lets a test pass "garbage" or "x" to get an event that can't move the
// mark.
Json meeting(const std::string& id, const std::string& modified) {
    return {{"id", id},
            {"properties",
             {{"hs_meeting_title", "Meeting " + id},
              {"hs_meeting_start_time", "2024-05-01T10:00:00Z"},
              {"hs_lastmodifieddate", modified}}}};
}

// Differs from a meeting in the property that holds the start: without hs_timestamp a call would
// be skipped.
Json call(const std::string& id, const std::string& modified) {
    return {{"id", id},
            {"properties",
             {{"hs_call_title", "Call " + id},
              {"hs_timestamp", "2024-05-01T10:00:00Z"},
              {"hs_lastmodifieddate", modified}}}};
}

// Without a cursor the paging object is left out, which marks the last page; an empty string
// instead gives a cursor that is present but empty. The link names another host on purpose: the
// next request must be built from the cursor and the configured host, not by following the link.
Json hubSpotPullPage(Json results, const std::optional<std::string>& after = std::nullopt) {
    Json answer = {{"results", std::move(results)}};
    if (after) {
        answer["paging"] = {{"next", {{"after", *after}, {"link", "https://elsewhere.test/?after=x"}}}};
    }
    return answer;
}

// The archive time is a JSON value so that a case can pass null or a number. The properties are
// empty, so a deletion has to be made from the id and the archive time alone, without the start
// that an event needs.
Json archived(const std::string& id, const Json& archivedAt) {
    return {{"id", id}, {"archived", true}, {"archivedAt", archivedAt}, {"properties", Json::object()}};
}

// The remote id is the HubSpot object type. The order given is kept, because the pull is expected
// to follow it.
std::vector<SourceCalendar> calendars(std::initializer_list<const char*> remoteIds) {
    std::vector<SourceCalendar> list;
    for (const char* id : remoteIds) {
        SourceCalendar calendar;
        calendar.sourceId = "hs1";
        calendar.remoteId = id;
        calendar.id = std::string("hs1|") + id;
        calendar.included = true;
        list.push_back(calendar);
    }
    return list;
}

// Shortens a result for comparison in order: a deletion gets a leading "-", as in "-just-after",
// and a change without an external id shows as "?".
std::vector<std::string> hubSpotPullExternalIds(const PullResult& result) {
    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back((change.deleted ? "-" : "") + change.event.externalId.value_or("?"));
    }
    return ids;
}

using HubSpotPullTest = test::HubSpotFixture;

// The mark is the newest readable modification over all pages: 2024-05-01T10:00Z is 1714557600000,
// and the older record on page two doesn't lower it. Record 2 has an unreadable date but is still
// an event; record 4 has no properties and is skipped.
TEST_F(HubSpotPullTest, AFirstReadListsEveryPageAndMarksTheNewestChange) {
    // Both replies are for the same route and are used up in turn, so the first must carry the
    // cursor and the second must not.
    fake.once("GET", "/crm/v3/objects/meetings",
              ScriptedReply::json(
                  hubSpotPullPage({meeting("1", "2024-05-01T10:00:00.000Z"), meeting("2", "not a date")},
                                  "a+b/c= d&e")
                      .dump()));
    fake.once("GET", "/crm/v3/objects/meetings",
              ScriptedReply::json(
                  hubSpotPullPage({meeting("3", "2024-04-01T10:00:00Z"), Json{{"id", "4"}}}).dump()));

    const auto result = connector->pull({{"other", "kept"}}, calendars({"meetings"}));

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string first =
        std::string(api) + objects + "meetings?limit=100&properties=" + meetingProperties;
    EXPECT_EQ(requests[0].url, first);
    // The cursor holds characters that would break the query: "+" becomes %2B, "=" %3D, the space
    // %20 and "&" %26, while the slash stays. Encoding it a second time would turn %2B into %252B.
    EXPECT_EQ(requests[1].url, first + "&after=a%2Bb/c%3D%20d%26e");
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.body, "");
        EXPECT_FALSE(request.header("Content-Type"));
        EXPECT_EQ(request.header("Authorization"), "Bearer at-1");
        EXPECT_EQ(request.timeout, 60s);
    }
    EXPECT_EQ(hubSpotPullExternalIds(result), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(result.changes[0].modified, utc(2024, 5, 1, 10));
    EXPECT_FALSE(result.changes[1].modified);
    // State under keys that the connector doesn't use must come back untouched beside the new
    // mark.
    EXPECT_EQ(result.newState,
              (std::map<std::string, std::string>{{"other", "kept"}, {"since.meetings", "1714557600000"}}));
    // Even a read that listed every page doesn't report itself as complete.
    EXPECT_FALSE(result.isComplete);
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());
}

// The search asks for changes strictly after the mark, so the record that set the mark isn't
// fetched again. The archive is read after the last search page, since the search results here
// carry no deletions.
TEST_F(HubSpotPullTest, LaterReadsSearchFromTheMarkWithTheCursorInTheBody) {
    fake.once(
        "POST", "/crm/v3/objects/meetings/search",
        ScriptedReply::json(hubSpotPullPage({meeting("5", "2024-05-01T10:00:00.001Z")}, "cursor 2").dump()));
    fake.once("POST", "/crm/v3/objects/meetings/search",
              ScriptedReply::json(hubSpotPullPage({meeting("6", "2024-05-01T09:00:00Z")}).dump()));
    fake.on("GET", "/crm/v3/objects/meetings", ScriptedReply::json(hubSpotPullPage(Json::array()).dump()));

    const auto result = connector->pull({{"since.meetings", "1714557600000"}}, calendars({"meetings"}));

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 3u);
    // Filter groups, filters and sorts are each an array holding one object, hence the nested
    // braces. The mark is sent as a string while the limit is a number, and the comparison tells
    // the two apart.
    Json expected = {
        {"filterGroups",
         {{{"filters",
            {{{"propertyName", "hs_lastmodifieddate"}, {"operator", "GT"}, {"value", "1714557600000"}}}}}}},
        {"properties",
         {"hs_meeting_title", "hs_meeting_body", "hs_meeting_start_time", "hs_meeting_end_time",
          "hs_meeting_location", "hs_lastmodifieddate"}},
        {"sorts", {{{"propertyName", "hs_lastmodifieddate"}, {"direction", "ASCENDING"}}}},
        {"limit", 100}};
    // The first pass expects no cursor. Adding it at the end of the pass makes the same object fit
    // the second request, which must repeat the filter and the sort.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].url, std::string(api) + objects + "meetings/search");
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json");
        EXPECT_EQ(Json::parse(requests[i].body), expected) << i;
        expected["after"] = "cursor 2"; // a JSON string, not encoded
    }
    // The archive request asks for no properties, as a deletion needs none.
    EXPECT_EQ(requests[2].url, std::string(api) + objects + "meetings?archived=true&limit=100");
    EXPECT_EQ(hubSpotPullExternalIds(result), (std::vector<std::string>{"5", "6"}));
    // The newest change is on the first page, 1 ms after the old mark. Taking the last record read
    // instead, from 09:00, would move the mark back.
    EXPECT_EQ(result.newState.at("since.meetings"), "1714557600001");
}

// The type names are matched exactly, so "Meetings" is ignored like "tasks"; two requests for four
// calendars prove it. Calls come first only because the list names them first.
TEST_F(HubSpotPullTest, TheIncludedTypesArePulledInTheirOrderAndOthersIgnored) {
    fake.on("GET", "/crm/v3/objects/calls", ScriptedReply::json(hubSpotPullPage({call("c1", "x")}).dump()));
    fake.on("GET", "/crm/v3/objects/meetings",
            ScriptedReply::json(hubSpotPullPage({meeting("m1", "x")}).dump()));

    const auto result = connector->pull({}, calendars({"calls", "tasks", "Meetings", "meetings"}));

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(FakeHttpTransport::recorded(requests[0]).path, "/crm/v3/objects/calls");
    EXPECT_EQ(
        FakeHttpTransport::recorded(requests[0]).query,
        "limit=100&properties=hs_call_title,hs_call_body,hs_timestamp,hs_call_duration,hs_lastmodifieddate");
    EXPECT_EQ(FakeHttpTransport::recorded(requests[1]).path, "/crm/v3/objects/meetings");
    EXPECT_EQ(hubSpotPullExternalIds(result), (std::vector<std::string>{"c1", "m1"}));
    EXPECT_EQ(result.changes[0].event.calendarRemoteId, "calls");
    EXPECT_EQ(result.changes[1].event.calendarRemoteId, "meetings");
}

// An empty list and a list with only an unknown type must behave alike. The count covers the whole
// transport and not just the CRM API, so a token request would fail the test as well.
TEST_F(HubSpotPullTest, NothingIncludedSendsNothingAndKeepsTheState) {
    const CalendarConnector::SyncState state{{"since.meetings", "5"}};
    for (const auto& included : {calendars({}), calendars({"tasks"})}) {
        const auto result = connector->pull(state, included);
        EXPECT_TRUE(result.changes.empty());
        EXPECT_EQ(result.newState, state);
        EXPECT_FALSE(result.isComplete);
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

// The order of choice is the newest readable change, then the old mark, then the connector's
// clock. A mark of "0" with nothing new counts as no mark and moves to now, and a mark that isn't
// a number leads to a full read.
TEST_F(HubSpotPullTest, TheNewMarkFollowsTheNewestChangeOrElseNow) {
    const std::string nowMillis = std::to_string(millisSinceEpoch(now));
    const struct {
        const char* name;
        std::optional<std::string> since; // none: no state
        Json results;
        std::string expected;
    } cases[] = {
        {"full read, newest modified", std::nullopt, Json::array({meeting("1", "2024-05-01T10:00:00.000Z")}),
         "1714557600000"},
        {"full read, no readable modification", std::nullopt, Json::array({meeting("1", "garbage")}),
         nowMillis},
        {"full read, nothing there", std::nullopt, Json::array(), nowMillis},
        {"unreadable mark reads in full", "abc", Json::array({meeting("1", "2024-05-01T10:00:00Z")}),
         "1714557600000"},
        {"read of changes, nothing new", "1714557600000", Json::array(), "1714557600000"},
        {"read of changes from zero, nothing new", "0", Json::array(), nowMillis},
        {"read of changes, an older change does not lower it", "1714557600000",
         Json::array({meeting("1", "2024-04-01T10:00:00Z")}), "1714557600000"},
    };
    for (const auto& c : cases) {
        // Mirrors the choice the connector makes: a readable mark, "0" included, means search and
        // archive, anything else the full list.
        const bool incremental = c.since && c.since != "abc";
        if (incremental) {
            // One-time replies, because all cases share the transport. Each case has to use up its
            // own, or a leftover would answer the next one.
            fake.once("POST", "/crm/v3/objects/meetings/search",
                      ScriptedReply::json(hubSpotPullPage(c.results).dump()));
        }
        // The archive when reading changes, else the full list.
        fake.once("GET", "/crm/v3/objects/meetings",
                  ScriptedReply::json(hubSpotPullPage(incremental ? Json::array() : c.results).dump()));
        CalendarConnector::SyncState state;
        if (c.since) {
            state["since.meetings"] = *c.since;
        }
        const auto result = connector->pull(state, calendars({"meetings"}));
        EXPECT_EQ(result.newState.at("since.meetings"), c.expected) << c.name;
        // The transport keeps the requests of earlier cases, so only the last one tells about this
        // case. With a mark, that is the archive read, which comes after the search.
        const bool archiveRead = apiRequests().back().url.find("archived=true") != std::string::npos;
        EXPECT_EQ(archiveRead, incremental) << c.name;
    }
}

// Only an archive time strictly after the mark counts: "at-mark" equals it and is left out,
// "just-after" is 1 ms later and is kept. A time that is null, missing, a number or without a zone
// is passed over, as is an empty id. The number lies 100 s after the mark, so it is its type that
// rules it out. On page two, 08:00+02:00 is 06:00 UTC on 3 May.
TEST_F(HubSpotPullTest, RecordsArchivedAfterTheMarkOnEveryArchivePageAreDeletions) {
    const std::int64_t since = 1714557600000; // 2024-05-01T10:00:00Z
    fake.on("POST", "/crm/v3/objects/meetings/search",
            ScriptedReply::json(hubSpotPullPage(Json::array()).dump()));
    fake.once(
        "GET", "/crm/v3/objects/meetings",
        ScriptedReply::json(
            hubSpotPullPage({archived("at-mark", "2024-05-01T10:00:00.000Z"),
                             archived("just-after", "2024-05-01T10:00:00.001Z"),
                             archived("before", "2024-04-01T10:00:00Z"), archived("no-date", nullptr),
                             archived("number", 1714557700000), archived("no-zone", "2024-05-02T10:00:00"),
                             archived("", "2024-05-02T10:00:00Z"), Json{{"id", "missing"}}},
                            "page2")
                .dump()));
    fake.once(
        "GET", "/crm/v3/objects/meetings",
        ScriptedReply::json(hubSpotPullPage({archived("on-page-2", "2024-05-03T08:00:00+02:00")}).dump()));

    const auto result = connector->pull({{"since.meetings", std::to_string(since)}}, calendars({"meetings"}));

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].url, std::string(api) + objects + "meetings?archived=true&limit=100&after=page2");
    EXPECT_EQ(hubSpotPullExternalIds(result), (std::vector<std::string>{"-just-after", "-on-page-2"}));

    const RemoteEvent& gone = result.changes[0];
    // A deletion has no slot of its own, so the archive time serves as start and end, and again as
    // the third argument of the RemoteEvent. The other fields stay at their defaults, apart from
    // the two set to the clock.
    CalendarEvent expected;
    expected.externalId = "just-after";
    expected.start = expected.end = test::utc(2024, 5, 1, 10) + 1ms;
    expected.modifiedPC = expected.createDate = now;
    EXPECT_EQ(gone, RemoteEvent(expected, std::nullopt, expected.start, true));
    // Archive times never raise the mark.
    EXPECT_EQ(result.newState.at("since.meetings"), std::to_string(since));
}

// The same reply is given each time. The first request has no cursor and gets "same"; the second
// sends "same" and gets it back, which ends the pull with an error. Without that check it would
// never stop.
TEST_F(HubSpotPullTest, APagingLoopIsCutShort) {
    fake.on("GET", "/crm/v3/objects/calls",
            ScriptedReply::json(hubSpotPullPage({call("1", "x")}, "same").dump()));
    try {
        connector->pull({}, calendars({"calls"}));
        FAIL() << "expected an error";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::server);
        EXPECT_EQ(error.errorDescription(), "HubSpot sent the same page twice.");
    }
    EXPECT_EQ(apiRequests().size(), 2u);
}

// An empty cursor is taken as none. Following it would ask for another page after the list had
// ended.
TEST_F(HubSpotPullTest, AnEmptyCursorEndsThePaging) {
    fake.on("GET", "/crm/v3/objects/calls",
            ScriptedReply::json(hubSpotPullPage({call("1", "x")}, "").dump()));
    EXPECT_EQ(hubSpotPullExternalIds(connector->pull({}, calendars({"calls"}))),
              std::vector<std::string>{"1"});
    EXPECT_EQ(apiRequests().size(), 1u);
}

// The text names only the status; the 400 characters of the body must not appear in it. As pull
// throws, it returns no new state, so the caller still has the old mark, even when the search went
// through and only the archive failed.
TEST_F(HubSpotPullTest, AnyFailingRequestFailsThePullWithItsText) {
    const std::string body(400, 'x');
    const std::string expected = "HubSpot answered 500.";
    const struct {
        const char* name;
        std::optional<std::string> since;
        const char* failingMethod;
        const char* failingPath;
    } cases[] = {
        {"first list page", std::nullopt, "GET", "/crm/v3/objects/meetings"},
        {"search page", "1714557600000", "POST", "/crm/v3/objects/meetings/search"},
        {"archive page", "1714557600000", "GET", "/crm/v3/objects/meetings"},
    };
    for (const auto& c : cases) {
        // Each case gets its own transport because the standing replies below would otherwise
        // carry over into the next one.
        test::FakeHttpTransport local;
        auto session = std::make_shared<OAuthSession>(
            OAuthConfig::hubspot("cid", "secret", "https://r.test", test::hubspotTestEndpoints()), secrets,
            "hs1", local.transport());
        session->store("at-1", "rt-1", 3600);
        HubSpotConnector failing(session, ConnectorEnvironment{}, HubSpotConnector::Options{.apiHost = api});
        local.on(c.failingMethod, c.failingPath, ScriptedReply::text(body, 500));
        // Answers the steps that come before the failing one. In the archive case the search has
        // to succeed first, or the failing request would not be reached.
        local.on("*", ".*",
                 ScriptedReply::json(hubSpotPullPage({meeting("1", "2024-05-01T10:00:00Z")}).dump()));
        CalendarConnector::SyncState state;
        if (c.since) {
            state["since.meetings"] = *c.since;
        }
        try {
            failing.pull(state, calendars({"meetings"}));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": expected an error";
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::server) << c.name;
            EXPECT_EQ(error.errorDescription(), expected) << c.name;
        }
    }
}

// The second page times out after the first was read well. The error keeps its own type and isn't
// turned into a SyncError as a 500 answer is, and the call from the first page is not returned.
TEST_F(HubSpotPullTest, ATransportFailurePassesThroughUnchanged) {
    fake.once("GET", "/crm/v3/objects/calls",
              ScriptedReply::json(hubSpotPullPage({call("1", "x")}, "2").dump()));
    fake.once("GET", "/crm/v3/objects/calls", ScriptedReply::failure(TransportError::Code::timedOut));
    EXPECT_THROW(connector->pull({}, calendars({"calls"})), TransportError);
}

} // namespace
} // namespace harbinet

// The Salesforce pull's requests: the SOQL text of a first and of a later pull and its
// encoding, next-records links followed on the instance and refused anywhere else, the
// deleted-records range, failures that return nothing, and the bearer token sent only to a
// secure instance address.
#include "SalesforceFixture.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "Util/UrlEncoding.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;

// Runs pull() on the fixture's connector with the clock fixed at 2024-03-15 14:00 UTC, and checks
// the requests sent as well as the result. The saved state steers a pull: "since" limits the query
// to records changed after it, and "listed" tells when the whole window was last read. A pull
// sends the query, follows next-records links until the answer says it is done and, if it wasn't a
// complete listing, asks for deletions; then it returns the changes with a new state. A failure on
// the way throws a SyncError. The field list is compared as exact text, so its order matters.
constexpr const char* selectFields = "SELECT Id, Subject, StartDateTime, EndDateTime, IsAllDayEvent, "
                                     "ActivityDate, DurationInMinutes, Location, "
                                     "Description, IsPrivate, ShowAs, IsReminderSet, ReminderDateTime, Type, "
                                     "LastModifiedDate, SystemModstamp FROM Event WHERE "
                                     "IsRecurrence = false AND ";
// The fixture's clock less a minute: the saved point every pull here leaves.
constexpr const char* thisPullSince = "2024-03-15T13:59:00Z";
// Less than a day before the fixture's clock, so a pull from this point asks for changes and
// deletions instead of a complete listing.
constexpr const char* twoHoursAgo = "2024-03-15T12:00:00Z";

// Each character of ids makes one record: "12" gives 00U1 and 00U2. "done" is true exactly when no
// next link is given, so a page can't contradict itself; tests that need such an answer write
// their own body.
std::string recordsPage(const std::string& ids, const std::optional<std::string>& next = std::nullopt) {
    Json records = Json::array();
    for (const char id : ids) {
        records.push_back(
            {{"Id", std::string("00U") + id}, {"StartDateTime", "2024-03-20T14:00:00.000+0000"}});
    }
    Json page = {{"totalSize", records.size()}, {"done", !next}, {"records", records}};
    if (next) {
        page["nextRecordsUrl"] = *next;
    }
    return page.dump();
}

// Adds the decoding of queries to the fixture, so that tests can compare readable SOQL; the
// encoding itself is checked on the raw URLs.
class SalesforcePullTest : public test::SalesforceFixture {
protected:
    // The SOQL text of a query request, decoded.
    static std::string soqlOf(const HttpRequest& request) {
        // Takes everything after "q=" to the end, so this works only while q is the last
        // parameter.
        const auto query = test::FakeHttpTransport::recorded(request).query;
        return urlEncoding::percentDecode(query.substr(query.find("q=") + 2));
    }
};

TEST_F(SalesforcePullTest, FirstPullReadsFromTwoMonthsBeforeTodayWithoutDeletions) {
    // The second record has no start, so it is dropped, which leaves one change and doesn't fail
    // the pull.
    fake.on(
        "GET", "/services/data/v67.0/query",
        ScriptedReply::json(R"({"done":true,"records":[{"Id":"00U1","StartDateTime":"2024-03-20T14:00:00Z"},
                                               {"Id":"00U2","Subject":"no start"}]})"));

    // A state without "since" makes a first pull, whatever other keys it holds.
    const PullResult result = connector->pull({{"ignored", "x"}}, {});

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 is a prefix test: it looks for the text at the very start only. The
    // commas stay as they are while spaces become %20.
    EXPECT_EQ(requests[0].url.rfind(std::string(api) + "query?q=SELECT%20Id,%20Subject,", 0), 0u)
        << requests[0].url;
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer access-1");
    EXPECT_EQ(requests[0].timeout, SalesforceConnector::requestTimeout);
    // Today began at 04:00 UTC (daylight-saving time); two months back it begins at 05:00 UTC.
    EXPECT_EQ(soqlOf(requests[0]),
              std::string(selectFields) +
                  "(StartDateTime >= 2024-01-15T05:00:00Z OR ActivityDate >= 2024-01-15)");
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(result.changes[0].event.externalId, "00U1");
    // "since" lies a minute before the clock, so the next pull reads that minute again and a
    // change saved around this pull isn't missed. "listed" is the clock itself. The unknown key of
    // the old state is not carried over.
    EXPECT_EQ(result.newState,
              (CalendarConnector::SyncState{{"since", thisPullSince}, {"listed", "2024-03-15T14:00:00Z"}}));
    EXPECT_TRUE(result.isComplete);
}

TEST_F(SalesforcePullTest, LaterPullFollowsNextRecordsOnTheInstanceThenReadsDeletions) {
    const std::string next = "/services/data/v67.0/query/01gD0000000001-2000";
    // The two pages have different paths, and each is answered once; the first holds two records
    // and a link, the second one record and "done".
    fake.once("GET", "/services/data/v67.0/query", ScriptedReply::json(recordsPage("12", next)));
    fake.once("GET", "/services/data/v67.0/query/01gD0000000001-2000", ScriptedReply::json(recordsPage("3")));
    // Three kinds of entry: 00U7 is complete, the numeric id 8 is skipped, and 00U9 has no date
    // but still counts as deleted.
    fake.once(
        "GET", "/services/data/v67.0/sobjects/Event/deleted/",
        ScriptedReply::json(R"({"deletedRecords":[{"id":"00U7","deletedDate":"2024-03-15T13:00:00.000+0000"},
                                                        {"id":8,"deletedDate":"2024-03-15T13:00:00.000+0000"},
                                                        {"id":"00U9"}],
                                      "earliestDateAvailable":"2024-01-01T00:00:00.000+0000"})"));

    const PullResult result = connector->pull({{"since", twoHoursAgo}}, {});

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(
        requests[0].url,
        std::string(api) +
            "query?q=SELECT%20Id,%20Subject,%20StartDateTime,%20EndDateTime,%20IsAllDayEvent,%20ActivityDate,"
            "%20DurationInMinutes,%20Location,%20Description,%20IsPrivate,%20ShowAs,%20IsReminderSet,"
            "%20ReminderDateTime,%20Type,%20LastModifiedDate,%20SystemModstamp%20FROM%20Event%20WHERE%20"
            "IsRecurrence%20%3D%"
            "20false"
            "%20AND%20SystemModstamp%20%3E%202024-03-15T12:00:00Z");
    // The link is a path from the host's root, so it is appended to the instance address and not
    // to the API address, which would double "/services/data".
    EXPECT_EQ(requests[1].url, std::string(instance) + next);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer access-1");
    // The range runs from the saved point to the clock, not to the new "since" a minute earlier.
    EXPECT_EQ(requests[2].url,
              std::string(api) +
                  "sobjects/Event/deleted/?start=2024-03-15T12:00:00Z&end=2024-03-15T14:00:00Z");

    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(*change.event.externalId + (change.deleted ? " gone" : ""));
    }
    // Changed records come first, in page order, and the deletions after them.
    EXPECT_EQ(ids, (std::vector<std::string>{"00U1", "00U2", "00U3", "00U7 gone", "00U9 gone"}));
    const RemoteEvent& gone = result.changes[3];
    // One hour, 3,600,000 ms, before the fixture's clock: the deletedDate of the entry, not the
    // time of the pull.
    EXPECT_EQ(gone.modified, instantFromMillis(1710507600000LL)); // 13:00 UTC
    EXPECT_EQ(gone.event.subject, "");
    EXPECT_FALSE(gone.event.calendarRemoteId);
    // A deleted record comes with no more than its id and date, so the event around it is a shell:
    // empty subject, no calendar, and the clock as its start.
    EXPECT_EQ(gone.event.start, now());
    // Without a deletedDate the time stays unknown; the clock isn't put in its place.
    EXPECT_FALSE(result.changes[4].modified);
    // The state had no "listed", so the old "since" takes its role and is saved as such. It must
    // not move to now, or the daily complete listing would be put off by every pull.
    EXPECT_EQ(result.newState,
              (CalendarConnector::SyncState{{"since", thisPullSince}, {"listed", twoHoursAgo}}));
    EXPECT_FALSE(result.isComplete);
}

TEST_F(SalesforcePullTest, DeletionsReachBackAtMostTwentyNineDays) {
    // 15 March less 29 days is 15 February in this leap year. The third row turns 12:00 at +01:00
    // into 11:00 UTC and cuts the 250 ms. The last start is pulled back to the clock, so that the
    // range never begins after its end.
    const struct {
        const char* since;
        const char* start;
    } cases[] = {
        {"2024-02-04T14:00:00Z", "2024-02-15T14:00:00Z"}, // 40 days ago: 29 days back from now
        {twoHoursAgo, twoHoursAgo},
        {"2024-03-15T12:00:00.250+01:00", "2024-03-15T11:00:00Z"},
        {"2024-03-16T09:00:00Z", "2024-03-15T14:00:00Z"}, // a saved point ahead of the clock
    };
    fake.on("GET", "/services/data/v67.0/query", ScriptedReply::json(R"({"done":true,"records":[]})"));
    fake.on("GET", "/services/data/v67.0/sobjects/Event/deleted/",
            ScriptedReply::json(R"({"deletedRecords":[]})"));
    for (const auto& c : cases) {
        // The recent "listed" keeps this from becoming a complete listing, which would ask for no
        // deletions; the 40-day-old point would otherwise cause one.
        connector->pull({{"since", c.since}, {"listed", twoHoursAgo}}, {});
        EXPECT_EQ(fake.requests().back().url,
                  std::string(api) + "sobjects/Event/deleted/?start=" + c.start + "&end=2024-03-15T14:00:00Z")
            << c.since;
    }
}

TEST_F(SalesforcePullTest, AnUnreadableSavedPointMakesAFirstPull) {
    fake.on("GET", "/services/data/v67.0/query", ScriptedReply::json(R"({"done":true,"records":[]})"));

    // A saved point that doesn't read as a date counts as missing. None of its text gets into the
    // query, which equals that of a first pull.
    const PullResult result = connector->pull({{"since", "2024-03-15' OR Id != '"}}, {});

    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(soqlOf(requests[0]),
              std::string(selectFields) +
                  "(StartDateTime >= 2024-01-15T05:00:00Z OR ActivityDate >= 2024-01-15)");
    // The unreadable value is replaced, so the next pull can ask for changes again.
    EXPECT_EQ(result.newState.at("since"), thisPullSince);
}

// "sObject Get Deleted" names only records the user can still see, so a record that leaves the
// user's view is found only by a complete listing of the window, which the pull reads when it
// has no saved point and again once a day (from "listed", else from the saved point), and
// reports as the complete set, without asking for deletions.
TEST_F(SalesforcePullTest, ACompleteListingIsReadFirstAndThenOnceADay) {
    // A listing is due at 24 hours exactly: "listed" at 14:00 the day before is complete, at
    // 15:00, 23 hours ago, it isn't. If no listing is due the old value stays, so the day keeps
    // counting from the last real one. A point in the future counts as due, since it would
    // otherwise hold back the listing until the clock passes it.
    const struct {
        CalendarConnector::SyncState state;
        bool complete;
        const char* listed; // in the new state
    } cases[] = {
        {.state = {}, .complete = true, .listed = "2024-03-15T14:00:00Z"},
        {.state = {{"since", twoHoursAgo}}, .complete = false, .listed = twoHoursAgo},
        {.state = {{"since", twoHoursAgo}, {"listed", "2024-03-14T15:00:00Z"}},
         .complete = false,
         .listed = "2024-03-14T15:00:00Z"},
        {.state = {{"since", twoHoursAgo}, {"listed", "2024-03-14T14:00:00Z"}},
         .complete = true,
         .listed = "2024-03-15T14:00:00Z"},
        {.state = {{"since", "2024-03-13T14:00:00Z"}}, .complete = true, .listed = "2024-03-15T14:00:00Z"},
        // A point ahead of the clock, or one that does not read.
        {.state = {{"since", twoHoursAgo}, {"listed", "2024-03-16T09:00:00Z"}},
         .complete = true,
         .listed = "2024-03-15T14:00:00Z"},
        {.state = {{"since", twoHoursAgo}, {"listed", "soon"}},
         .complete = true,
         .listed = "2024-03-15T14:00:00Z"},
    };
    fake.on("GET", "/services/data/v67.0/query", ScriptedReply::json(recordsPage("1")));
    fake.on("GET", "/services/data/v67.0/sobjects/Event/deleted/",
            ScriptedReply::json(R"({"deletedRecords":[]})"));
    for (const auto& c : cases) {
        // The fake keeps the requests of all rows, so each row counts and indexes from here.
        const auto before = apiRequests().size();
        const PullResult result = connector->pull(c.state, {});
        const auto requests = apiRequests();
        EXPECT_EQ(result.isComplete, c.complete) << testing::PrintToString(c.state);
        EXPECT_EQ(result.newState.at("listed"), c.listed) << testing::PrintToString(c.state);
        EXPECT_EQ(result.newState.at("since"), thisPullSince);
        // A complete listing sends the query alone, any other pull the query and the deletions
        // request. This must stop the test on a mismatch, because the next check reads the request
        // at this index.
        ASSERT_EQ(requests.size() - before, c.complete ? 1u : 2u) << testing::PrintToString(c.state);
        // The operator is part of the search text because StartDateTime alone is in the field list
        // of every query.
        EXPECT_EQ(soqlOf(requests[before]).find("StartDateTime >= ") != std::string::npos, c.complete);
    }
}

TEST_F(SalesforcePullTest, ANextRecordsLinkOffTheInstanceFailsThePull) {
    // An absolute address, one that only leaves out the scheme, a path without its leading slash,
    // which would run straight on from the host name, and an empty text, which must not count as
    // "no more pages".
    const char* links[] = {
        "https://evil.test/services/data/v67.0/query/01g-2000",
        "//evil.test/services/data/v67.0/query/01g-2000",
        "services/data/v67.0/query/01g-2000",
        "",
    };
    std::string link;
    // The handler reads link when it is called, so setting the variable below changes the answer
    // for each round.
    fake.onRequest("GET", "/services/data/v67.0/query", [&](const test::RecordedRequest&) {
        return ScriptedReply::json(
            Json{{"done", false}, {"records", Json::array()}, {"nextRecordsUrl", link}}.dump());
    });
    // Answers a request for any other address too, so a link that was followed would let the pull
    // succeed and land in ADD_FAILURE.
    fake.on("GET", ".*", ScriptedReply::json(R"({"done":true,"records":[]})"));
    for (const char* each : links) {
        link = each;
        const std::size_t before = fake.requestCount();
        try {
            connector->pull({{"since", twoHoursAgo}}, {});
            ADD_FAILURE() << link;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::server) << link;
            EXPECT_EQ(error.errorDescription(), "Salesforce sent a link outside its instance.");
        }
        // Only the query went out: the link was refused before a request, and no deletions were
        // asked for.
        EXPECT_EQ(fake.requestCount(), before + 1) << link;
    }
}

TEST_F(SalesforcePullTest, ALinkThatRepeatsEndsThePull) {
    const std::string next = "/services/data/v67.0/query/01g-2000";
    // The pattern covers the query and the linked page, so the second page names itself as the
    // next one and the pull would otherwise go round forever.
    fake.on("GET", "/services/data/v67.0/query.*", ScriptedReply::json(recordsPage("1", next)));

    try {
        connector->pull({}, {});
        FAIL() << "the pull should not end";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.errorDescription(), "Salesforce sent the same page twice.");
    }
    // The query and the link once: the repeat is noticed before a third request.
    EXPECT_EQ(apiRequests().size(), 2u);
}

// Every query answer says whether more records follow; an answer that doesn't, or promises more
// without a link to them, must not end the pull as if it had read everything.
TEST_F(SalesforcePullTest, AnAnswerThatDoesNotSayItIsTheLastFailsThePull) {
    // "done" must be a real boolean and "records" an array; the text "true" is not enough. The
    // last row has both in order but no link, so it gets a message of its own.
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {R"({"records":[]})", "Salesforce didn't answer with a list of events."},
        {R"({"done":"true","records":[]})", "Salesforce didn't answer with a list of events."},
        {R"({"done":true})", "Salesforce didn't answer with a list of events."},
        {R"({"done":true,"records":{}})", "Salesforce didn't answer with a list of events."},
        {R"({"done":false,"records":[]})", "Salesforce said more events follow but sent no link to them."},
    };
    std::string body;
    fake.onRequest("GET", "/services/data/v67.0/query",
                   [&](const test::RecordedRequest&) { return ScriptedReply::json(body); });
    for (const auto& c : cases) {
        body = c.body;
        try {
            connector->pull({{"since", twoHoursAgo}}, {});
            ADD_FAILURE() << c.body;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::server) << c.body;
            EXPECT_EQ(error.errorDescription(), c.error) << c.body;
        }
    }
}

TEST_F(SalesforcePullTest, ARefusedSecondPageFailsTheWholePull) {
    // The refresh itself succeeds here, so what ends the pull is the page that still answers 401,
    // not a failed token request.
    answerRefreshes();
    fake.once("GET", "/services/data/v67.0/query",
              ScriptedReply::json(recordsPage("1", "/services/data/v67.0/query/x-2")));
    // Registered for every request and not just once, so a retry with the new token is refused as
    // well.
    fake.on("GET", "/services/data/v67.0/query/x-2",
            ScriptedReply::json(R"([{"errorCode":"INVALID_SESSION_ID"}])", 401));

    try {
        connector->pull({{"since", twoHoursAgo}}, {});
        FAIL() << "the pull should fail";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::unauthorized);
        EXPECT_EQ(error.errorDescription(), "Salesforce sign-in expired. Sign in again.");
    }
    // The first page was read, but its record is lost with the exception, and the pull doesn't go
    // on to the deletions.
    for (const auto& request : apiRequests()) {
        EXPECT_EQ(request.url.find("deleted"), std::string::npos);
    }
}

TEST_F(SalesforcePullTest, TheBearerTokenGoesOnlyToASecureInstance) {
    // A trailing slash is accepted and not doubled, and with no saved address the login address is
    // used. Refused are http, an address with a path and one without a scheme. Rows without an api
    // value need a saved one, because the messages below dereference it.
    const struct {
        std::optional<std::string> saved;
        std::optional<std::string> api;
    } cases[] = {
        {"https://acme.my.salesforce.test", "https://acme.my.salesforce.test/services/data/v67.0/"},
        {"https://acme.my.salesforce.test/", "https://acme.my.salesforce.test/services/data/v67.0/"},
        {std::nullopt, "https://login.salesforce.test/services/data/v67.0/"},
        {"http://acme.my.salesforce.test", std::nullopt},
        {"https://acme.my.salesforce.test/services", std::nullopt},
        {"acme.my.salesforce.test", std::nullopt},
    };
    fake.on("GET", ".*", ScriptedReply::json(R"({"done":true,"records":[]})"));
    for (const auto& c : cases) {
        // The same connector serves all rows, so the address must be read from the store again for
        // each pull.
        secrets->set(c.saved, "s1.instance_url");
        const std::size_t before = fake.requestCount();
        if (c.api) {
            EXPECT_EQ(connector->api(), *c.api);
            connector->pull({}, {});
            ASSERT_EQ(fake.requestCount(), before + 1);
            EXPECT_EQ(fake.requests().back().url.rfind(*c.api, 0), 0u);
            continue;
        }
        try {
            connector->pull({}, {});
            ADD_FAILURE() << *c.saved;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::unauthorized);
            EXPECT_EQ(error.errorDescription(),
                      "Salesforce named an instance address that isn't secure. Sign in again.");
        }
        // The address is checked before anything is sent, so the token never leaves for a refused
        // one.
        EXPECT_EQ(fake.requestCount(), before) << *c.saved;
    }
}

TEST_F(SalesforcePullTest, ListsItsOneCalendarWithoutAsking) {
    // The id "Event" is the same that the pulled events carry as calendarRemoteId, which is how
    // they find their calendar.
    EXPECT_EQ(connector->listCalendars(),
              (std::vector<RemoteCalendar>{RemoteCalendar{"Event", "Calendar", std::nullopt, false, true}}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST(SalesforceConnectorMakeTest, BuildsTheSessionFromTheClientConfiguration) {
    const auto clients = ClientConfiguration::parse(
        "HBT_SALESFORCE_CLIENT_ID = sf-id\nHBT_SALESFORCE_CLIENT_SECRET = sf-secret\n");
    OAuthEndpoints endpoints;
    endpoints.salesforceLogin = "https://login.salesforce.test";
    auto secrets = std::make_shared<MemorySecretStore>();
    test::FakeHttpTransport fake;

    // No clock is given and no instance address is stored under the key "salesforce-1".
    const auto connector = SalesforceConnector::make(
        clients, secrets, "salesforce-1",
        ConnectorEnvironment{.zone = Calendar::utc(), .transport = fake.transport()}, endpoints);

    EXPECT_EQ(connector->oauth()->config(), OAuthConfig::salesforce("sf-id", "sf-secret", endpoints));
    EXPECT_EQ(connector->oauth()->key(), "salesforce-1");
    // With nothing stored yet, the API address is built from the login address, as in the pull
    // without a saved instance.
    EXPECT_EQ(connector->api(), "https://login.salesforce.test/services/data/v67.0/");
    EXPECT_EQ(connector->kind(), SourceKind::salesforce);
    // Building the connector signs in nowhere: no token is requested until it is used.
    EXPECT_EQ(fake.requestCount(), 0u);
}

} // namespace
} // namespace harbinet

// The Zoho pull's requests: per-module watermarks sent as If-Modified-Since, a 304 that still
// asks for deletions, paging that stops on anything but a Boolean "more_records", deleted
// records read page by page through the paging guard, the modules taken from the included
// calendars, failures that advance nothing, and the bearer token sent only to an accepted API
// domain.
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/ClientConfiguration.h"
#include "Sync/OAuth/OAuthConfig.h"
#include "ZohoFixture.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;

// 15 March 2024 13:59:00 UTC: the fixture's clock less a minute.
constexpr const char* thisPullWatermark = "2024-03-15T13:59:00Z";
// Lies before the fixture's clock and differs from thisPullWatermark, so a test can tell a
// watermark that was kept from one that advanced.
constexpr const char* earlierWatermark = "2024-03-14T09:00:00Z";

// Sets only the remote id, since that is what the pull matches against its module names.
SourceCalendar zohoPullIncluded(const std::string& remoteId) {
    SourceCalendar calendar;
    calendar.remoteId = remoteId;
    return calendar;
}

// The order matters: the pull asks for the modules in the order of this list, and the expected
// URLs rely on it.
const std::vector<SourceCalendar> bothModules{zohoPullIncluded("Events"), zohoPullIncluded("Calls")};

// Builds a page with one meeting. The second argument is pasted in as raw JSON, so a caller passes
// false for a Boolean but must include the quotes, as in "\"true\"", to get a text value.
std::string meetingPage(const std::string& id, const std::string& more) {
    return R"({"data":[{"id":")" + id + R"(","Event_Title":"Meeting )" + id +
           R"(","Start_DateTime":"2024-03-20T10:00:00-04:00","Modified_Time":"2024-03-15T09:00:00-04:00"}],"info":{"more_records":)" +
           more + "}}";
}

class ZohoPullTest : public test::ZohoFixture {
protected:
    // Lists the URLs in the order sent. It builds on apiRequests(), so token requests to the
    // accounts host do not appear in it.
    std::vector<std::string> urls() const {
        std::vector<std::string> result;
        for (const auto& request : apiRequests()) {
            result.push_back(request.url);
        }
        return result;
    }
};

TEST_F(ZohoPullTest, FirstPullReadsWholeModulesWithoutDeletionsAndStoresOneWatermark) {
    fake.on("GET", "/crm/v2/Events", ScriptedReply::json(meetingPage("1", "false")));
    // A 204 has no body to parse. It counts as an empty module, not as a failure, and the module
    // still gets its watermark below.
    fake.on("GET", "/crm/v2/Calls", ScriptedReply{204, {}, "", {}, false, {}});

    // The state holds no "since." entry, which is what makes this a first pull. The unrelated
    // entry must come through untouched.
    const PullResult result = connector->pull({{"unrelated", "kept"}}, bothModules);

    // One request per module and none to "deleted": without a watermark the pull does not ask for
    // deletions.
    EXPECT_EQ(urls(), (std::vector<std::string>{std::string(api) + "Events?page=1&per_page=200",
                                                std::string(api) + "Calls?page=1&per_page=200"}));
    for (const auto& request : apiRequests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.header("If-Modified-Since"));
        EXPECT_EQ(request.header("Authorization"), "Bearer access-1");
        EXPECT_EQ(request.timeout, ZohoConnector::requestTimeout);
    }
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(result.changes[0].event.externalId, "1");
    EXPECT_EQ(result.changes[0].modified, result.changes[0].event.modifiedHH);
    EXPECT_FALSE(result.changes[0].deleted);
    // Both modules store the same time, taken from the clock less a minute and not from the
    // records, whose modification time is 13:00 UTC.
    EXPECT_EQ(result.newState, (CalendarConnector::SyncState{{"since.Calls", thisPullWatermark},
                                                             {"since.Events", thisPullWatermark},
                                                             {"unrelated", "kept"}}));
    EXPECT_FALSE(result.isComplete);
    EXPECT_TRUE(result.resetCalendars.empty());
}

TEST_F(ZohoPullTest, LaterPullPagesWhileMoreRecordsIsTrueThenReadsDeletionsPageByPage) {
    // The two answers for this path are used in turn, so page 1 says there is more and page 2 ends
    // the paging.
    fake.once("GET", "/crm/v2/Events", ScriptedReply::json(meetingPage("1", "true")));
    fake.once("GET", "/crm/v2/Events", ScriptedReply::json(meetingPage("2", R"("true")"))); // text: last page
    // Of these three entries only "80" can become a deletion: the first has no id and the last has
    // a null one. Skipping them does not stop the paging, as more_records is true.
    fake.once("GET", "/crm/v2/Events/deleted",
              ScriptedReply::json(R"({"data":[{"deleted_time":"2024-03-15T08:00:00-04:00"},
                                              {"id":"80","deleted_time":"2024-03-15T08:00:00-04:00"},
                                              {"id":null}],"info":{"more_records":true}})"));
    fake.once(
        "GET", "/crm/v2/Events/deleted",
        ScriptedReply::json(R"({"data":[{"id":81,"deleted_time":"later"}],"info":{"more_records":false}})"));

    const PullResult result =
        connector->pull({{"since.Events", earlierWatermark}}, {zohoPullIncluded("Events")});

    // Deletions are asked for after the module's last page, and their page count starts again at
    // 1.
    EXPECT_EQ(urls(), (std::vector<std::string>{
                          std::string(api) + "Events?page=1&per_page=200",
                          std::string(api) + "Events?page=2&per_page=200",
                          std::string(api) + "Events/deleted?type=all&page=1&per_page=200",
                          std::string(api) + "Events/deleted?type=all&page=2&per_page=200",
                      }));
    // The watermark goes out unchanged on all four requests, later pages and deletions included; a
    // page without it would not be limited to the same changes.
    for (const auto& request : apiRequests()) {
        EXPECT_EQ(request.header("If-Modified-Since"), earlierWatermark);
    }
    // Two meetings followed by the two usable deletions, in the order they were read.
    ASSERT_EQ(result.changes.size(), 4u);
    EXPECT_EQ(result.changes[0].event.externalId, "1");
    EXPECT_EQ(result.changes[1].event.externalId, "2");
    const RemoteEvent& gone = result.changes[2];
    EXPECT_TRUE(gone.deleted);
    EXPECT_EQ(gone.event.externalId, "80");
    EXPECT_EQ(gone.modified, instantFromMillis(1710504000000LL)); // 12:00 UTC
    // A deletion carries little beyond its id. The title is empty, calendar and modification time
    // are unset, and the start is merely the clock's time, so none of these describe the deleted
    // record.
    EXPECT_EQ(gone.event.subject, "");
    EXPECT_FALSE(gone.event.calendarRemoteId);
    EXPECT_FALSE(gone.event.modifiedHH);
    EXPECT_EQ(gone.event.start, now());
    EXPECT_TRUE(result.changes[3].deleted);
    EXPECT_EQ(result.changes[3].event.externalId, "81");
    // The deletion time "later" cannot be read, which leaves the time empty but keeps the
    // deletion.
    EXPECT_FALSE(result.changes[3].modified);
    EXPECT_EQ(result.newState.at("since.Events"), thisPullWatermark);
}

TEST_F(ZohoPullTest, NotModifiedStillAsksForDeletionsAndAdvancesTheWatermark) {
    fake.on("GET", "/crm/v2/Events", ScriptedReply{304, {}, "", {}, false, {}});
    // An answer without "info" counts as the last page.
    fake.on("GET", "/crm/v2/Events/deleted", ScriptedReply::json(R"({"data":[{"id":"80"}]})"));
    fake.on("GET", "/crm/v2/Calls", ScriptedReply{304, {}, "", {}, false, {}});
    // Neither a 204 nor a 304 to the deleted records carries any.
    fake.on("GET", "/crm/v2/Calls/deleted",
            ScriptedReply{304, {}, R"({"data":[{"id":"90"}]})", {}, false, {}});

    const PullResult result =
        connector->pull({{"since.Events", earlierWatermark}, {"since.Calls", earlierWatermark}}, bothModules);

    // Two requests for each module: the 304 to the records does not skip the question about
    // deletions.
    EXPECT_EQ(apiRequests().size(), 4u);
    // Only "80" comes through. The deletion listed in the body of the 304 for Calls is ignored
    // because the status is decided on before the body is used.
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_TRUE(result.changes[0].deleted);
    EXPECT_EQ(result.changes[0].event.externalId, "80");
    EXPECT_EQ(result.newState.at("since.Events"), thisPullWatermark);
    EXPECT_EQ(result.newState.at("since.Calls"), thisPullWatermark);
}

TEST_F(ZohoPullTest, DeletedRecordsThatNeverStopPagingFailThePull) {
    fake.on("GET", "/crm/v2/Events", ScriptedReply{304, {}, "", {}, false, {}});
    // This answer repeats for each page and says there is more, so only the paging guard can end
    // the loop. The pages are empty, which shows that the guard does not depend on records
    // arriving.
    fake.on("GET", "/crm/v2/Events/deleted",
            ScriptedReply::json(R"({"data":[],"info":{"more_records":true}})"));

    try {
        connector->pull({{"since.Events", earlierWatermark}}, {zohoPullIncluded("Events")});
        FAIL() << "the pull should not end";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::server);
        EXPECT_EQ(error.errorDescription(), "Zoho kept sending more pages than expected.");
    }
}

TEST_F(ZohoPullTest, IncludedCalendarsChooseTheModulesAndTheirOrder) {
    fake.on("GET", "/crm/v2/(Events|Calls)", ScriptedReply::json(R"({"data":[]})"));

    // "Tasks" is no known module and "events" differs in case, so both are passed over without an
    // error. The remaining two keep the order of the list, with Calls first.
    const PullResult result = connector->pull({}, {zohoPullIncluded("Calls"), zohoPullIncluded("Tasks"),
                                                   zohoPullIncluded("events"), zohoPullIncluded("Events")});

    EXPECT_EQ(urls(), (std::vector<std::string>{std::string(api) + "Calls?page=1&per_page=200",
                                                std::string(api) + "Events?page=1&per_page=200"}));
    EXPECT_EQ(result.newState.size(), 2u);

    // With no module left to read, nothing is sent and the old watermark stays as it was.
    // Advancing it would lose the changes made since then when Events is included again.
    const PullResult none =
        connector->pull({{"since.Events", earlierWatermark}}, {zohoPullIncluded("Tasks")});
    EXPECT_EQ(apiRequests().size(), 2u);
    EXPECT_EQ(none.newState, (CalendarConnector::SyncState{{"since.Events", earlierWatermark}}));
}

TEST_F(ZohoPullTest, AnUnreadableWatermarkReadsTheModuleWholeAgain) {
    fake.on("GET", "/crm/v2/Events", ScriptedReply::json(R"({"data":[]})"));

    // The saved text contains a line break, so it must not be copied into a request header. A
    // watermark that cannot be read is treated as missing, and the pull starts over as a first
    // one.
    const PullResult result = connector->pull({{"since.Events", "Fri, 15 Mar 2024\r\nX-Injected: 1"}},
                                              {zohoPullIncluded("Events")});

    // A single request shows that deletions are skipped as well, just as on a first pull.
    ASSERT_EQ(apiRequests().size(), 1u);
    EXPECT_FALSE(apiRequests()[0].header("If-Modified-Since"));
    EXPECT_EQ(result.newState.at("since.Events"), thisPullWatermark);
}

TEST_F(ZohoPullTest, AFailingRequestEndsThePullWithItsText) {
    answerRefreshes();
    // Captured by reference in the handler below, so each case changes the reply by assigning to
    // it. It must outlive the pulls that use the handler.
    ScriptedReply callsAnswer;
    // Events succeeds before Calls fails. The exception still ends the whole pull, so no
    // PullResult is returned and the caller receives no new watermark for either module.
    fake.on("GET", "/crm/v2/Events", ScriptedReply::json(meetingPage("1", "false")));
    fake.on("GET", "/crm/v2/Events/deleted", ScriptedReply::json(R"({"data":[]})"));
    fake.onRequest("GET", "/crm/v2/Calls", [&](const test::RecordedRequest&) { return callsAnswer; });
    const struct {
        int status;
        const char* body;
        SyncError::Kind kind;
        const char* text;
    } cases[] = {
        {500, "boom", SyncError::Kind::server, "Zoho answered 500."},
        {400, R"({"code":"INVALID_REQUEST"})", SyncError::Kind::server, R"(Zoho answered 400.)"},
        {401, "", SyncError::Kind::unauthorized, "Zoho sign-in expired. Sign in again."},
    };
    for (const auto& c : cases) {
        callsAnswer = ScriptedReply::json(c.body, c.status);
        try {
            connector->pull({{"since.Events", earlierWatermark}}, bothModules);
            ADD_FAILURE() << c.status;
        } catch (const SyncError& error) {
            // The status decides the kind: 500 and 400 are server errors, 401 is unauthorized. The
            // text names the status at most and does not repeat the reply's body.
            EXPECT_EQ(error.kind(), c.kind) << c.status;
            EXPECT_EQ(error.errorDescription(), c.text);
        }
    }
}

TEST_F(ZohoPullTest, TheBearerTokenGoesOnlyToAnAcceptedApiDomain) {
    // A trailing slash is tolerated, and with no saved domain the default one is used. The
    // rejected entries differ in one point each: plain http, a host that merely begins like an
    // accepted one, an added path, and a name before "@", where the real host is what follows it.
    const struct {
        std::optional<std::string> saved;
        std::optional<std::string> api;
    } cases[] = {
        {"https://www.zohoapis.eu", "https://www.zohoapis.eu/crm/v2/"},
        {"https://www.zohoapis.com.au/", "https://www.zohoapis.com.au/crm/v2/"},
        {std::nullopt, "https://www.zohoapis.com/crm/v2/"},
        {"http://www.zohoapis.eu", std::nullopt},
        {"https://zohoapis.eu.evil.test", std::nullopt},
        {"https://www.zohoapis.eu/crm", std::nullopt},
        {"https://www.zohoapis.eu@evil.test", std::nullopt},
    };
    fake.on("GET", ".*", ScriptedReply::json(R"({"data":[]})"));
    for (const auto& c : cases) {
        // The connector was built before this change, so the test also requires the domain to be
        // read from the store at each use and not remembered from construction.
        secrets->set(c.saved, "z1.api_domain");
        const std::size_t before = fake.requestCount();
        if (c.api) {
            EXPECT_EQ(connector->api(), *c.api);
            connector->pull({}, {zohoPullIncluded("Events")});
            ASSERT_EQ(fake.requestCount(), before + 1);
            EXPECT_EQ(fake.requests().back().url.rfind(*c.api, 0), 0u);
            continue;
        }
        try {
            connector->pull({}, {zohoPullIncluded("Events")});
            ADD_FAILURE() << *c.saved;
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::unauthorized);
            EXPECT_EQ(error.errorDescription(),
                      "Zoho named an API address that isn't one of Zoho's. Sign in again.");
        }
        // The count covers token requests too, so a rejected domain means that nothing at all was
        // sent. Dereferencing c.saved is valid here because the one case without a saved domain
        // took the branch above.
        EXPECT_EQ(fake.requestCount(), before) << *c.saved;
    }
}

TEST_F(ZohoPullTest, ListsTheTwoModulesWithoutAsking) {
    const auto calendars = connector->listCalendars();
    ASSERT_EQ(calendars.size(), 2u);
    // The order is fixed, Events before Calls, and no reply is scripted because the list must not
    // need the network.
    EXPECT_EQ(calendars[0], (RemoteCalendar{"Events", "Events", std::nullopt, false, true}));
    EXPECT_EQ(calendars[1], (RemoteCalendar{"Calls", "Calls", std::nullopt, false, false}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST(ZohoConnectorMakeTest, BuildsTheSessionFromTheClientConfiguration) {
    // The scopes are one comma-separated text here and must arrive in the session's configuration
    // as two separate entries.
    const auto clients =
        ClientConfiguration::parse("HBT_ZOHO_CLIENT_ID = z-id\nHBT_ZOHO_CLIENT_SECRET = z-secret\n"
                                   "HBT_ZOHO_SCOPES = ZohoCRM.modules.ALL,ZohoCRM.users.READ\n");
    OAuthEndpoints endpoints;
    endpoints.zohoAccounts = "https://accounts.zoho.test";
    endpoints.zohoApi = "https://www.zohoapis.eu";
    // The store starts empty, so there is no saved API domain and api() below has to use the
    // address from the endpoints.
    auto secrets = std::make_shared<MemorySecretStore>();
    test::FakeHttpTransport fake;

    const auto connector = ZohoConnector::make(
        clients, secrets, "zoho-1",
        ConnectorEnvironment{.zone = Calendar::utc(), .transport = fake.transport()}, endpoints);

    EXPECT_EQ(
        connector->oauth()->config(),
        OAuthConfig::zoho("z-id", "z-secret", {"ZohoCRM.modules.ALL", "ZohoCRM.users.READ"}, endpoints));
    EXPECT_EQ(connector->oauth()->key(), "zoho-1");
    EXPECT_EQ(connector->api(), "https://www.zohoapis.eu/crm/v2/");
    EXPECT_EQ(connector->kind(), SourceKind::zoho);
    // Building the connector and asking for its API address must not start a sign-in or a token
    // refresh.
    EXPECT_EQ(fake.requestCount(), 0u);
}

} // namespace
} // namespace harbinet

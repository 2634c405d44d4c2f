// The HubSpot write-back: which request each dirty event makes, what each answer gives the
// event, and that a failure stays with its own event while the push goes on.
#include "HubSpotFixture.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::ScriptedReply;
using test::utc;
using namespace std::chrono_literals;

CalendarEvent dirtyEvent(std::optional<std::string> calendar, std::optional<std::string> externalId,
                         bool deleted = false) {
    CalendarEvent event("Plan", utc(2025, 3, 4, 15), utc(2025, 3, 4, 16), false);
    event.autoid = 11;
    event.calendarRemoteId = std::move(calendar);
    event.externalId = std::move(externalId);
    event.deleted = deleted;
    event.dirty = true;
    return event;
}

using HubSpotPushTest = test::HubSpotFixture;

TEST_F(HubSpotPushTest, EachKindOfChangeMakesItsRequestAndResult) {
    const std::string longBody(400, 'e');
    const struct {
        const char* name;
        CalendarEvent event;
        ScriptedReply reply;
        const char* method; // nullptr: no request
        std::string path;
        PushResult expected;
    } cases[] = {
        {"new meeting",
         dirtyEvent("meetings", std::nullopt),
         ScriptedReply::json(R"({"id":"m1"})", 201),
         "POST",
         "/crm/v3/objects/meetings",
         {11, "m1", std::nullopt, false, std::nullopt}},
        {"new call, numeric id",
         dirtyEvent("calls", std::nullopt),
         ScriptedReply::json(R"({"id":123})", 201),
         "POST",
         "/crm/v3/objects/calls",
         {11, "123", std::nullopt, false, std::nullopt}},
        {"new meeting, answer without id",
         dirtyEvent(std::nullopt, std::nullopt),
         ScriptedReply::json("{}", 201),
         "POST",
         "/crm/v3/objects/meetings",
         {11, std::nullopt, std::nullopt, false, std::nullopt}},
        // Taken as an answer without id, garbage would mark the meeting sent.
        {"new meeting, answer that is no record",
         dirtyEvent(std::nullopt, std::nullopt),
         ScriptedReply::json("[]", 201),
         "POST",
         "/crm/v3/objects/meetings",
         {11, std::nullopt, std::nullopt, false, "HubSpot sent an answer Harbinet couldn't read."}},
        {"new meeting, id of no usable kind",
         dirtyEvent("meetings", std::nullopt),
         ScriptedReply::json(R"({"id":{"v":1}})", 201),
         "POST",
         "/crm/v3/objects/meetings",
         {11, std::nullopt, std::nullopt, false, std::nullopt}},
        {"changed meeting",
         dirtyEvent("meetings", "42"),
         ScriptedReply::json(R"({"id":"other"})"),
         "PATCH",
         "/crm/v3/objects/meetings/42",
         {11, "42", std::nullopt, false, std::nullopt}},
        {"changed call, id encoded once",
         dirtyEvent("calls", "a/b c%2F"),
         ScriptedReply::json(R"({"id":"a/b c%2F"})"),
         "PATCH",
         "/crm/v3/objects/calls/a%2Fb%20c%252F",
         {11, "a/b c%2F", std::nullopt, false, std::nullopt}},
        {"\"Calls\" is a meeting",
         dirtyEvent("Calls", "7"),
         ScriptedReply::json(R"({"id":"7"})"),
         "PATCH",
         "/crm/v3/objects/meetings/7",
         {11, "7", std::nullopt, false, std::nullopt}},
        {"deleted, 204",
         dirtyEvent("calls", "9", true),
         ScriptedReply::text("", 204),
         "DELETE",
         "/crm/v3/objects/calls/9",
         {11, std::nullopt, std::nullopt, true, std::nullopt}},
        {"deleted, already gone",
         dirtyEvent("meetings", "9", true),
         ScriptedReply::text("not found", 404),
         "DELETE",
         "/crm/v3/objects/meetings/9",
         {11, std::nullopt, std::nullopt, true, std::nullopt}},
        {"deleted, never sent",
         dirtyEvent("meetings", std::nullopt, true),
         ScriptedReply::text("", 500),
         nullptr,
         "",
         {11, std::nullopt, std::nullopt, true, std::nullopt}},
        {"deleted, empty id",
         dirtyEvent("meetings", "", true),
         ScriptedReply::text("", 500),
         nullptr,
         "",
         {11, std::nullopt, std::nullopt, true, std::nullopt}},
        {"deleted, refused",
         dirtyEvent("meetings", "9", true),
         ScriptedReply::text("busy", 500),
         "DELETE",
         "/crm/v3/objects/meetings/9",
         {11, std::nullopt, std::nullopt, false, "HubSpot answered 500."}},
        // An archived record answers 404: the event is gone, and the engine keeps the user's version.
        {"changed, gone",
         dirtyEvent("meetings", "9"),
         ScriptedReply::json(R"({"message":"no"})", 404),
         "PATCH",
         "/crm/v3/objects/meetings/9",
         {11, std::nullopt, std::nullopt, true, std::nullopt}},
        {"new, server error with a long body",
         dirtyEvent("calls", std::nullopt),
         ScriptedReply::text(longBody, 500),
         "POST",
         "/crm/v3/objects/calls",
         {11, std::nullopt, std::nullopt, false, "HubSpot answered 500."}},
        {"new, transport failure",
         dirtyEvent("calls", std::nullopt),
         ScriptedReply::failure(TransportError::Code::cannotConnect),
         "POST",
         "/crm/v3/objects/calls",
         {11, std::nullopt, std::nullopt, false,
          "HubSpot: " + std::string(TransportError(TransportError::Code::cannotConnect).what())}},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        auto session = std::make_shared<OAuthSession>(
            OAuthConfig::hubspot("cid", "secret", "https://r.test", test::hubspotTestEndpoints()), secrets,
            "hs1", local.transport());
        session->store("at-1", "rt-1", 3600);
        HubSpotConnector pusher(session, ConnectorEnvironment{}, HubSpotConnector::Options{.apiHost = api});
        local.on("*", ".*", c.reply);

        const auto results = pusher.push({c.event}, {});

        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], c.expected) << c.name;
        const auto requests = local.requests();
        if (!c.method) {
            EXPECT_TRUE(requests.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const auto& request = requests[0];
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.url, std::string(api) + c.path) << c.name;
        EXPECT_EQ(request.header("Authorization"), "Bearer at-1") << c.name;
        EXPECT_EQ(request.timeout, 60s) << c.name;
        if (std::string(c.method) == "DELETE") {
            EXPECT_EQ(request.body, "") << c.name;
            EXPECT_FALSE(request.header("Content-Type")) << c.name;
        } else {
            const std::string type = c.path.find("/calls") != std::string::npos ? "calls" : "meetings";
            EXPECT_EQ(Json::parse(request.body),
                      (Json{{"properties", HubSpotConnector::properties(c.event, type)}}))
                << c.name;
            EXPECT_EQ(request.header("Content-Type"), "application/json") << c.name;
        }
    }
}

TEST_F(HubSpotPushTest, AnExpiredSignInIsTheEventsErrorAfterOneRefresh) {
    fake.on("POST", "/oauth/v1/token", ScriptedReply::json(R"({"access_token":"at-2","expires_in":3600})"));
    fake.on("POST", "/crm/v3/objects/meetings", ScriptedReply::json(R"({"status":"error"})", 401));

    const auto results = connector->push({dirtyEvent("meetings", std::nullopt)}, {});

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "HubSpot sign-in expired. Sign in again.");
    EXPECT_FALSE(results[0].externalId);
    const auto requests = apiRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer at-1");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer at-2");
}

TEST_F(HubSpotPushTest, WithoutASignInEveryEventSaysSo) {
    session->signOut();
    const auto results =
        connector->push({dirtyEvent("meetings", std::nullopt), dirtyEvent("calls", "1", true)}, {});
    ASSERT_EQ(results.size(), 2u);
    for (const auto& result : results) {
        EXPECT_EQ(result.error, "Sign in to sync.");
        EXPECT_FALSE(result.deleted);
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(HubSpotPushTest, AFailureStaysWithItsEventAndThePushGoesOnInOrder) {
    fake.once("POST", "/crm/v3/objects/meetings", ScriptedReply::json(R"({"id":"new-1"})", 201));
    fake.once("PATCH", "/crm/v3/objects/calls/c2", ScriptedReply::failure(TransportError::Code::timedOut));
    fake.once("DELETE", "/crm/v3/objects/meetings/m3", ScriptedReply::text("", 204));

    auto first = dirtyEvent("meetings", std::nullopt);
    first.autoid = 1;
    auto second = dirtyEvent("calls", "c2");
    second.autoid = 2;
    auto third = dirtyEvent("meetings", "m3", true);
    third.autoid.reset();

    const auto results = connector->push({first, second, third}, {});

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (PushResult{1, "new-1", std::nullopt, false, std::nullopt}));
    EXPECT_EQ(results[1],
              (PushResult{2, std::nullopt, std::nullopt, false,
                          "HubSpot: " + std::string(TransportError(TransportError::Code::timedOut).what())}));
    EXPECT_EQ(results[2], (PushResult{0, std::nullopt, std::nullopt, true, std::nullopt}));
    EXPECT_EQ(apiRequests().size(), 3u);
}

TEST_F(HubSpotPushTest, NothingToPushSendsNothing) {
    EXPECT_TRUE(connector->push({}, {}).empty());
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(HubSpotPushTest, TheCalendarsAreFixed) {
    EXPECT_EQ(connector->listCalendars(),
              (std::vector<RemoteCalendar>{{"meetings", "Meetings", std::nullopt, false, true},
                                           {"calls", "Calls", std::nullopt, false, false}}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

} // namespace
} // namespace harbinet

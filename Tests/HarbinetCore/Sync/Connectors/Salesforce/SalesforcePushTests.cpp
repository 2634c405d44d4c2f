// The Salesforce write-back: the request each dirty event sends, and the result each answer
// gives: a record gone already counts as deleted, an update of it does not, and a failed
// request never ends the push.
#include "SalesforceFixture.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const Instant salesforcePushStart = instantFromMillis(1714572000000LL); // 1 May 2024 14:00 UTC

CalendarEvent review(std::optional<std::string> externalId = std::nullopt, bool deleted = false) {
    CalendarEvent event("Review", salesforcePushStart, salesforcePushStart + 30min, false);
    event.autoid = 7;
    event.externalId = std::move(externalId);
    event.deleted = deleted;
    event.calendarRemoteId = "Event";
    event.dirty = true;
    return event;
}

PushResult result(std::optional<std::string> externalId, bool deleted, std::optional<std::string> error) {
    return PushResult{7, std::move(externalId), std::nullopt, deleted, std::move(error)};
}

ScriptedReply noContent() {
    return ScriptedReply{204, {}, "", {}, false, {}};
}

class SalesforcePushTest : public test::SalesforceFixture {};

TEST_F(SalesforcePushTest, EachAnswerGivesItsResult) {
    const std::string events = std::string(api) + "sobjects/Event";
    const Json body = SalesforceConnector::record(review(), zone());
    const struct {
        const char* name;
        CalendarEvent event;
        ScriptedReply answer;
        std::string method;
        std::string url;
        bool sendsBody;
        PushResult expected;
    } cases[] = {
        {"create", review(), ScriptedReply::json(R"({"id":"00U9","success":true,"errors":[]})", 201), "POST",
         events, true, result("00U9", false, std::nullopt)},
        {"create answered with a numeric id", review(),
         ScriptedReply::json(R"({"id":9,"success":true})", 201), "POST", events, true,
         result(std::nullopt, false, std::nullopt)},
        {"update", review("00U1"), noContent(), "PATCH", events + "/00U1", true,
         result("00U1", false, std::nullopt)},
        {"update of a record gone already", review("00U1"),
         ScriptedReply::json(
             R"([{"errorCode":"NOT_FOUND","message":"The requested resource does not exist"}])", 404),
         "PATCH", events + "/00U1", true, result(std::nullopt, true, std::nullopt)},
        {"update of a record in the recycle bin", review("00U1"),
         ScriptedReply::json(R"([{"errorCode":"ENTITY_IS_DELETED","message":"entity is deleted"}])", 400),
         "PATCH", events + "/00U1", true, result(std::nullopt, true, std::nullopt)},
        {"refused update", review("00U1"),
         ScriptedReply::json(R"([{"errorCode":"FIELD_INTEGRITY_EXCEPTION"}])", 400), "PATCH",
         events + "/00U1", true, result(std::nullopt, false, R"(Salesforce answered 400.)")},
        {"delete", review("00U1", true), noContent(), "DELETE", events + "/00U1", false,
         result(std::nullopt, true, std::nullopt)},
        {"delete of a record gone already", review("00U1", true), ScriptedReply::json("[]", 404), "DELETE",
         events + "/00U1", false, result(std::nullopt, true, std::nullopt)},
        {"an id is one path segment", review("00U/../x y", true), noContent(), "DELETE",
         events + "/00U%2F..%2Fx%20y", false, result(std::nullopt, true, std::nullopt)},
    };
    for (const auto& c : cases) {
        fake.once("*", ".*", c.answer);
        const std::size_t before = fake.requestCount();

        const auto results = connector->push({c.event}, {});

        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], c.expected) << c.name;
        ASSERT_EQ(fake.requestCount(), before + 1) << c.name;
        const HttpRequest sent = fake.requests().back();
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.url, c.url) << c.name;
        EXPECT_EQ(sent.header("Authorization"), "Bearer access-1") << c.name;
        if (c.sendsBody) {
            EXPECT_EQ(Json::parse(sent.body), body) << c.name;
            EXPECT_EQ(sent.header("Content-Type"), "application/json") << c.name;
        } else {
            EXPECT_EQ(sent.body, "") << c.name;
        }
    }
}

TEST_F(SalesforcePushTest, NothingIsSentForNothingOrForADeletionSalesforceNeverSaw) {
    EXPECT_TRUE(connector->push({}, {}).empty());

    const auto results = connector->push({review(std::nullopt, true), review("", true)}, {});

    EXPECT_EQ(results, (std::vector<PushResult>{result(std::nullopt, true, std::nullopt),
                                                result(std::nullopt, true, std::nullopt)}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(SalesforcePushTest, AFailedRequestIsThatEventsErrorAndThePushGoesOn) {
    answerRefreshes();
    fake.once("POST", "/services/data/v67.0/sobjects/Event", ScriptedReply::json(R"({"id":"00U1"})", 201));
    fake.once("POST", "/services/data/v67.0/sobjects/Event",
              ScriptedReply::failure(TransportError::Code::cannotConnect));
    fake.once("POST", "/services/data/v67.0/sobjects/Event", ScriptedReply::json("[]", 401));
    fake.once("POST", "/services/data/v67.0/sobjects/Event", ScriptedReply::json("[]", 401));
    fake.once("POST", "/services/data/v67.0/sobjects/Event", ScriptedReply::json(R"({"id":"00U4"})", 201));
    std::vector<CalendarEvent> events;
    for (std::int64_t id = 1; id <= 4; ++id) {
        events.push_back(review());
        events.back().autoid = id;
    }

    const auto results = connector->push(events, {});

    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], (PushResult{1, "00U1", std::nullopt, false, std::nullopt}));
    EXPECT_EQ(results[1],
              (PushResult{2, std::nullopt, std::nullopt, false,
                          "Salesforce: " + TransportError::text(TransportError::Code::cannotConnect)}));
    EXPECT_EQ(results[2], (PushResult{3, std::nullopt, std::nullopt, false,
                                      "Salesforce sign-in expired. Sign in again."}));
    EXPECT_EQ(results[3], (PushResult{4, "00U4", std::nullopt, false, std::nullopt}));
}

TEST_F(SalesforcePushTest, AnInsecureInstanceGetsNoEventAndNoToken) {
    secrets->set("http://acme.my.salesforce.test", "s1.instance_url");

    const auto results = connector->push({review("00U1"), review()}, {});

    ASSERT_EQ(results.size(), 2u);
    for (const auto& each : results) {
        EXPECT_EQ(each.error, "Salesforce named an instance address that isn't secure. Sign in again.");
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

} // namespace
} // namespace harbinet

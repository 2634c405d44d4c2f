// The Zoho write-back: the request each dirty event sends, and the result each of Zoho's
// answers gives, per-record codes included: a refused save, and a delete that only Zoho's
// "SUCCESS" for the record confirms. A failed request never ends the push.
#include "Sync/Transport/TransportError.h"
#include "ZohoFixture.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;
using namespace std::chrono_literals;

const Instant zohoPushStart = instantFromMillis(1714572000000LL); // 1 May 2024 14:00 UTC, 10:00 in New York

CalendarEvent zohoPushReview(std::optional<std::string> externalId = std::nullopt, bool deleted = false,
                             std::optional<std::string> calendar = "Events") {
    CalendarEvent event("Review", zohoPushStart, zohoPushStart + 30min, false);
    event.autoid = 7;
    event.location = "Room 4";
    event.externalId = std::move(externalId);
    event.deleted = deleted;
    event.calendarRemoteId = std::move(calendar);
    event.dirty = true;
    return event;
}

const Json meetingRecord = {{"Event_Title", "Review"},
                            {"Description", ""},
                            {"Venue", "Room 4"},
                            {"All_day", false},
                            {"Start_DateTime", "2024-05-01T10:00:00-04:00"},
                            {"End_DateTime", "2024-05-01T10:30:00-04:00"}};

Json withId(Json record, const std::string& id) {
    record["id"] = id;
    return record;
}

PushResult zohoPushResult(std::optional<std::string> externalId, bool deleted,
                          std::optional<std::string> error) {
    return PushResult{7, std::move(externalId), std::nullopt, deleted, std::move(error)};
}

class ZohoPushTest : public test::ZohoFixture {};

TEST_F(ZohoPushTest, EachAnswerGivesItsResult) {
    const std::string events = std::string(api) + "Events";
    const struct {
        const char* name;
        CalendarEvent event;
        ScriptedReply answer;
        std::string method;
        std::string url;
        std::optional<Json> body;
        PushResult expected;
    } cases[] = {
        {"create accepted", zohoPushReview(),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":"901"}}]})"), "POST", events,
         Json{{"data", Json::array({meetingRecord})}}, zohoPushResult("901", false, std::nullopt)},
        {"create accepted with a numeric id", zohoPushReview(),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":901}}]})"), "POST", events,
         Json{{"data", Json::array({meetingRecord})}}, zohoPushResult("901", false, std::nullopt)},
        {"create answered with an empty list", zohoPushReview(), ScriptedReply::json(R"({"data":[]})"),
         "POST", events, Json{{"data", Json::array({meetingRecord})}},
         zohoPushResult(std::nullopt, false,
                        "Zoho didn't save \u201CReview\u201D (the answer didn't confirm it).")},
        {"create answered with an id that is no text", zohoPushReview(),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":null}}]})"), "POST", events,
         Json{{"data", Json::array({meetingRecord})}}, zohoPushResult(std::nullopt, false, std::nullopt)},
        {"update accepted without an id", zohoPushReview("55"),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{}}]})"), "PUT", events,
         Json{{"data", Json::array({withId(meetingRecord, "55")})}},
         zohoPushResult("55", false, std::nullopt)},
        {"update refused with a message", zohoPushReview("55"),
         ScriptedReply::json(
             R"({"data":[{"code":"INVALID_DATA","message":"invalid data","status":"error"}]})"),
         "PUT", events, Json{{"data", Json::array({withId(meetingRecord, "55")})}},
         zohoPushResult(std::nullopt, false, "Zoho didn't save “Review” (invalid data).")},
        {"create refused without a message", zohoPushReview(),
         ScriptedReply::json(R"({"data":[{"code":"LIMIT_EXCEEDED"}]})"), "POST", events,
         Json{{"data", Json::array({meetingRecord})}},
         zohoPushResult(std::nullopt, false, "Zoho didn't save “Review” (LIMIT_EXCEEDED).")},
        // Only "SUCCESS" says the record was saved.
        {"an entry without a code is not a save", zohoPushReview("55"),
         ScriptedReply::json(R"({"data":[{"details":{"id":"55"},"status":"success"}]})"), "PUT", events,
         Json{{"data", Json::array({withId(meetingRecord, "55")})}},
         zohoPushResult(std::nullopt, false,
                        "Zoho didn't save \u201CReview\u201D (the answer didn't confirm it).")},
        {"a code that is no text is not a save", zohoPushReview("55"),
         ScriptedReply::json(R"({"data":[{"code":0,"details":{"id":"56"}}]})"), "PUT", events,
         Json{{"data", Json::array({withId(meetingRecord, "55")})}},
         zohoPushResult(std::nullopt, false,
                        "Zoho didn't save \u201CReview\u201D (the answer didn't confirm it).")},
        {"delete confirmed", zohoPushReview("55", true),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":"55"},"status":"success"}]})"),
         "DELETE", events + "?ids=55", std::nullopt, zohoPushResult(std::nullopt, true, std::nullopt)},
        {"delete refused for the record", zohoPushReview("55", true),
         ScriptedReply::json(
             R"({"data":[{"code":"INVALID_DATA","details":{"id":"55"},"message":"the id given seems to be invalid"}]})"),
         "DELETE", events + "?ids=55", std::nullopt,
         zohoPushResult(std::nullopt, false,
                        "Zoho didn't delete “Review” (the id given seems to be invalid).")},
        {"delete answered without the record", zohoPushReview("55", true),
         ScriptedReply{204, {}, "", {}, false, {}}, "DELETE", events + "?ids=55", std::nullopt,
         zohoPushResult(std::nullopt, false, "Zoho didn't delete “Review” (the answer didn't confirm it).")},
        {"an id is one query value", zohoPushReview("12&ids=99 x", true),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS"}]})"), "DELETE", events + "?ids=12%26ids%3D99%20x",
         std::nullopt, zohoPushResult(std::nullopt, true, std::nullopt)},
        {"a call goes to the Calls module", zohoPushReview("55", false, "Calls"),
         ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":"55"}}]})"), "PUT",
         std::string(api) + "Calls",
         Json{{"data", Json::array({Json{{"Subject", "Review"},
                                         {"Description", ""},
                                         {"Call_Start_Time", "2024-05-01T10:00:00-04:00"},
                                         {"Call_Duration", "30:00"},
                                         {"Call_Type", "Outbound"},
                                         {"id", "55"}}})}},
         zohoPushResult("55", false, std::nullopt)},
        {"server error", zohoPushReview("55"), ScriptedReply::text("down for maintenance", 500), "PUT",
         events, Json{{"data", Json::array({withId(meetingRecord, "55")})}},
         zohoPushResult(std::nullopt, false, "Zoho answered 500.")},
    };
    for (const auto& c : cases) {
        fake.once("*", ".*", c.answer);
        const std::size_t before = fake.requestCount();

        const auto results = connector->push({c.event}, {});

        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], c.expected) << c.name;
        const auto requests = fake.requests();
        ASSERT_GT(requests.size(), before) << c.name;
        const HttpRequest& sent = requests[before];
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.url, c.url) << c.name;
        EXPECT_EQ(sent.header("Authorization"), "Bearer access-1") << c.name;
        if (c.body) {
            EXPECT_EQ(Json::parse(sent.body), *c.body) << c.name;
            EXPECT_EQ(sent.header("Content-Type"), "application/json") << c.name;
        } else {
            EXPECT_EQ(sent.body, "") << c.name;
            EXPECT_FALSE(sent.header("Content-Type")) << c.name;
        }
    }
}

TEST_F(ZohoPushTest, NothingIsSentForNothingOrForADeletionZohoNeverSaw) {
    EXPECT_TRUE(connector->push({}, {}).empty());
    CalendarEvent neverSent = zohoPushReview(std::nullopt, true);
    CalendarEvent emptyId = zohoPushReview("", true);
    emptyId.autoid.reset();

    const auto results = connector->push({neverSent, emptyId}, {});

    EXPECT_EQ(results,
              (std::vector<PushResult>{zohoPushResult(std::nullopt, true, std::nullopt),
                                       PushResult{0, std::nullopt, std::nullopt, true, std::nullopt}}));
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(ZohoPushTest, AFailedRequestIsThatEventsErrorAndThePushGoesOn) {
    answerRefreshes();
    fake.once("POST", "/crm/v2/Events",
              ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":"1"}}]})"));
    fake.once("POST", "/crm/v2/Events", ScriptedReply::failure(TransportError::Code::timedOut));
    fake.once("POST", "/crm/v2/Events", ScriptedReply::json("", 401));
    fake.once("POST", "/crm/v2/Events", ScriptedReply::json("", 401));
    fake.once("POST", "/crm/v2/Events",
              ScriptedReply::json(R"({"data":[{"code":"SUCCESS","details":{"id":"4"}}]})"));
    std::vector<CalendarEvent> events;
    for (std::int64_t id = 1; id <= 4; ++id) {
        events.push_back(zohoPushReview());
        events.back().autoid = id;
    }

    const auto results = connector->push(events, {});

    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], (PushResult{1, "1", std::nullopt, false, std::nullopt}));
    EXPECT_EQ(results[1], (PushResult{2, std::nullopt, std::nullopt, false,
                                      "Zoho: " + TransportError::text(TransportError::Code::timedOut)}));
    EXPECT_EQ(results[2],
              (PushResult{3, std::nullopt, std::nullopt, false, "Zoho sign-in expired. Sign in again."}));
    EXPECT_EQ(results[3], (PushResult{4, "4", std::nullopt, false, std::nullopt}));
}

} // namespace
} // namespace harbinet

// The Graph push against a fake transport: where each kind of change goes, what its answer
// becomes, series-marked changes sent to the master, DELETE statuses, refused rules, the
// deletion of a new series' excepted occurrences (and taking the series back when that fails),
// and request failures that stay with their own event.
#include "GraphFixture.h"
#include "Sync/Transport/TransportError.h"

namespace harbinet::graphTest {
namespace {

using test::ScriptedReply;
using Json = nlohmann::json;

CalendarEvent event(std::int64_t id, const std::string& subject) {
    CalendarEvent e;
    e.autoid = id;
    e.subject = subject;
    e.start = utc(2024, 5, 14, 8); // Tuesday 10:00 in Berlin
    e.end = utc(2024, 5, 14, 9);
    e.eventTZ = "Europe/Berlin";
    e.sourceId = "ms";
    e.dirty = true;
    return e;
}

CalendarEvent withIds(CalendarEvent e, std::optional<std::string> externalId,
                      std::optional<std::string> etag = {}, std::optional<std::string> seriesId = {}) {
    e.externalId = std::move(externalId);
    e.etag = std::move(etag);
    e.seriesId = std::move(seriesId);
    return e;
}

PushResult ok(std::int64_t id, std::optional<std::string> externalId, std::optional<std::string> etag = {}) {
    return PushResult{id, std::move(externalId), std::move(etag), false, std::nullopt};
}
PushResult deleted(std::int64_t id) {
    return PushResult{id, std::nullopt, std::nullopt, true, std::nullopt};
}
PushResult error(std::int64_t id, std::string text) {
    return PushResult{id, std::nullopt, std::nullopt, false, std::move(text)};
}

struct GraphPush : GraphFixture {
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events) {
        return connector().push(events, [](std::int64_t) { return std::nullopt; });
    }
};

TEST_F(GraphPush, NewEventsArePostedToTheirCalendar) {
    http.on("POST", "/v1.0/me/calendars/cal%2F1/events",
            ScriptedReply::json(R"({"id":"new-1","@odata.etag":"W/\"1\""})", 201));
    http.on("POST", "/v1.0/me/events", ScriptedReply::json(R"({"id":"new-2"})", 201));
    CalendarEvent inCalendar = event(1, "Lunch");
    inCalendar.calendarRemoteId = "cal/1";
    CalendarEvent noCalendar = event(2, "Gym");
    noCalendar.calendarRemoteId = "";
    CalendarEvent unsaved = event(3, "never stored");
    unsaved.autoid.reset();

    EXPECT_EQ(push({inCalendar, noCalendar, unsaved}),
              (std::vector<PushResult>{ok(1, "new-1", "W/\"1\""), ok(2, "new-2")}));
    EXPECT_EQ(sent(),
              (std::vector<std::string>{"POST /v1.0/me/calendars/cal%2F1/events", "POST /v1.0/me/events"}));
    // An event that names no zone goes out in the user's.
    EXPECT_EQ(sentBody(0)["start"],
              (Json{{"dateTime", "2024-05-14T10:00:00"}, {"timeZone", "Europe/Berlin"}}));
    EXPECT_FALSE(sentBody(0).contains("recurrence"));
}

TEST_F(GraphPush, ANewSeriesIsGivenUpForThePullToBringBack) {
    http.on("POST", "/v1.0/me/calendars/A/events",
            ScriptedReply::json(R"({"id":"M","type":"seriesMaster"})", 201));
    CalendarEvent weekly = event(1, "Standup");
    weekly.calendarRemoteId = "A";
    weekly.rrule = "FREQ=WEEKLY;BYDAY=TU,TH";

    EXPECT_EQ(push({weekly}), (std::vector<PushResult>{deleted(1)}));
    EXPECT_EQ(sentBody(0)["recurrence"], Json::parse(R"({
        "pattern":{"type":"weekly","interval":1,"firstDayOfWeek":"monday","daysOfWeek":["tuesday","thursday"]},
        "range":{"type":"noEnd","startDate":"2024-05-14","recurrenceTimeZone":"Europe/Berlin"}})"));
    EXPECT_EQ(http.requestCount(), 1u); // no exception dates: nothing to delete
}

TEST_F(GraphPush, ANewSeriesLosesItsExceptedOccurrencesBeforeItIsGivenUp) {
    http.on("POST", "/v1.0/me/calendars/A/events",
            ScriptedReply::json(R"({"id":"M","type":"seriesMaster"})", 201));
    // Occurrences at 10:00 Berlin time; 21 May is excepted locally, 28 May too, but the latter
    // arrives on a second page.
    http.once("GET", "/v1.0/me/events/M/instances", ScriptedReply::json(R"({"value":[
                  {"id":"i-14","start":{"dateTime":"2024-05-14T08:00:00.0000000"}},
                  {"id":"i-21","start":{"dateTime":"2024-05-21T08:00:00.0000000"}}],
                  "@odata.nextLink":")" + root + R"(/me/events/M/instances?$skiptoken=2"})"));
    http.once("GET", "/v1.0/me/events/M/instances",
              ScriptedReply::json(
                  R"({"value":[{"id":"i-28","start":{"dateTime":"2024-05-28T08:00:00Z"}},{"id":"odd"}]})"));
    http.on("DELETE", "/v1.0/me/events/i-.*", ScriptedReply::text("", 204));
    CalendarEvent weekly = event(1, "Standup");
    weekly.calendarRemoteId = "A";
    weekly.rrule = "FREQ=WEEKLY";
    weekly.rruleTZ = "Europe/Berlin";
    weekly.exceptionDates = {"20240528", "20240521", "not a day"};

    EXPECT_EQ(push({weekly}), (std::vector<PushResult>{deleted(1)}));
    EXPECT_EQ(
        sent(),
        (std::vector<std::string>{
            "POST /v1.0/me/calendars/A/events",
            "GET "
            "/v1.0/me/events/M/"
            "instances?startDateTime=2024-05-20T00:00:00Z&endDateTime=2024-05-30T00:00:00Z&$select=id,start",
            "GET /v1.0/me/events/M/instances?$skiptoken=2",
            "DELETE /v1.0/me/events/i-21",
            "DELETE /v1.0/me/events/i-28",
        }));
}

TEST_F(GraphPush, ASeriesWhoseExceptionsCannotBeDeletedIsTakenBackAndStaysDirty) {
    http.on("POST", "/v1.0/me/events", ScriptedReply::json(R"({"id":"M","type":"seriesMaster"})", 201));
    http.on("GET", "/v1.0/me/events/M/instances",
            ScriptedReply::json(R"({"value":[{"id":"i-21","start":{"dateTime":"2024-05-21T08:00:00"}}]})"));
    http.on("DELETE", "/v1.0/me/events/i-21", ScriptedReply::json("{}", 500));
    http.on("DELETE", "/v1.0/me/events/M", ScriptedReply::text("", 204));
    CalendarEvent weekly = event(1, "Standup");
    weekly.rrule = "FREQ=WEEKLY";
    weekly.exceptionDates = {"20240521"};

    EXPECT_EQ(push({weekly}),
              (std::vector<PushResult>{error(
                  1, "Microsoft didn't remove the deleted occurrences of \u201CStandup\u201D (500).")}));
    EXPECT_EQ(sent().back(), "DELETE /v1.0/me/events/M");
}

TEST_F(GraphPush, OccurrencesAndWholeSeriesChanges) {
    http.on("PATCH", "/v1.0/me/events/.*",
            ScriptedReply::json(R"({"id":"answered","@odata.etag":"W/\"2\""})"));
    CalendarEvent occurrence = withIds(event(1, "One time"), "occ-1", "W/\"1\"", "M");
    occurrence.rrule = "FREQ=DAILY"; // an occurrence never sends a rule
    const CalendarEvent wholeSeries = withIds(event(2, "Every time"), "occ-2", "series", "M");
    const CalendarEvent markerWithoutSeries = withIds(event(3, "Single"), "single", "series");

    // The whole-series change is answered with the master, yet its record stays occurrence occ-2.
    EXPECT_EQ(push({occurrence, wholeSeries, markerWithoutSeries}),
              (std::vector<PushResult>{ok(1, "answered", "W/\"2\""), ok(2, "occ-2", "W/\"2\""),
                                       ok(3, "answered", "W/\"2\"")}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"PATCH /v1.0/me/events/occ-1", "PATCH /v1.0/me/events/M",
                                                "PATCH /v1.0/me/events/single"}));
    EXPECT_TRUE(sentBody(0).contains("start"));
    EXPECT_FALSE(sentBody(0).contains("recurrence"));
    for (const char* key : {"start", "end", "isAllDay", "recurrence"}) {
        EXPECT_FALSE(sentBody(1).contains(key)) << key;
    }
    EXPECT_EQ(sentBody(1)["subject"], "Every time");
    EXPECT_TRUE(sentBody(2).contains("start"));
}

TEST_F(GraphPush, AnswersToSaves) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        PushResult expected;
    };
    const Case cases[] = {
        {"created", ScriptedReply::json(R"({"id":"n","@odata.etag":"e"})", 201), ok(1, "n", "e")},
        {"no id in the answer", ScriptedReply::json(R"({"@odata.etag":"e"})"), ok(1, "x", "e")},
        {"not JSON: maybe not saved", ScriptedReply::text("done", 200),
         error(1, "Microsoft didn't save \u201CReview\u201D (its answer could not be read).")},
        {"a master answered to a change without a rule",
         ScriptedReply::json(R"({"id":"x","type":"seriesMaster"})"), ok(1, "x")},
        {"refused", ScriptedReply::json("{}", 409),
         error(1, "Microsoft didn't save \u201CReview\u201D (409).")},
        {"redirected", ScriptedReply::json("{}", 302),
         error(1, "Microsoft didn't save \u201CReview\u201D (302).")},
        // ErrorItemNotFound: deleted in the account; the engine keeps the user's version.
        {"deleted there", ScriptedReply::json(R"({"error":{"code":"ErrorItemNotFound"}})", 404), deleted(1)},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        session = std::make_shared<test::FakeGraphSession>(local.transport(), "me@example.org");
        local.on("PATCH", "/v1.0/me/events/x", c.reply);
        EXPECT_EQ(push({withIds(event(1, "Review"), "x", "old")}), (std::vector<PushResult>{c.expected}))
            << c.name;
    }
}

TEST_F(GraphPush, ACreateCarriesATransactionIdOfItsOwnRowAndAnUpdateOnlyWhatChanged) {
    http.on("POST", ".*", ScriptedReply::json(R"({"id":"n"})", 201));
    http.on("PATCH", ".*", ScriptedReply::json(R"({"id":"x"})"));
    CalendarEvent lunch = event(1, "Lunch");
    lunch.createDate = utc(2024, 5, 1);
    CalendarEvent tea = lunch;
    tea.autoid = 2;
    push({lunch, lunch, tea});
    ASSERT_EQ(http.requests().size(), 3u);
    const std::string key = sentBody(0).at("transactionId");
    EXPECT_EQ(sentBody(1).at("transactionId"), key); // the same row: the same transaction
    EXPECT_NE(sentBody(2).at("transactionId"), key);

    const CalendarEvent agreed = withIds(event(3, "Review"), "x", "old");
    CalendarEvent edited = agreed;
    edited.subject = "Review (moved)";
    edited.eventTZ = "Asia/Tokyo"; // a zone changed together with the times would go out...
    edited.start += std::chrono::hours{1};
    edited.end += std::chrono::hours{1};
    CalendarEvent renamed = agreed;
    renamed.subject = "Review (renamed)"; // ...a subject alone goes out alone
    connector().push({renamed}, {}, [&](std::int64_t) { return std::optional<CalendarEvent>(agreed); });
    EXPECT_EQ(sentBody(3), Json({{"subject", "Review (renamed)"}}));
    connector().push({edited}, {}, [&](std::int64_t) { return std::optional<CalendarEvent>(agreed); });
    EXPECT_EQ(sentBody(4).at("start").at("timeZone"), "Asia/Tokyo");
    EXPECT_TRUE(sentBody(4).contains("end"));
    EXPECT_FALSE(sentBody(4).contains("body"));
}

TEST_F(GraphPush, DeletionsAndTheirStatuses) {
    struct Case {
        int status;
        PushResult expected;
    };
    const Case cases[] = {
        {200, deleted(1)},
        {204, deleted(1)},
        {404, deleted(1)},
        {403, error(1, "Microsoft didn't delete an event (403).")},
        {500, error(1, "Microsoft didn't delete an event (500).")},
    };
    for (const auto& c : cases) {
        test::FakeHttpTransport local;
        session = std::make_shared<test::FakeGraphSession>(local.transport(), "me@example.org");
        local.on("DELETE", "/v1.0/me/events/gone", ScriptedReply::text("", c.status));
        CalendarEvent e = withIds(event(1, "Old"), "gone");
        e.deleted = true;
        EXPECT_EQ(push({e}), (std::vector<PushResult>{c.expected})) << c.status;
    }

    session = std::make_shared<test::FakeGraphSession>(http.transport(), "me@example.org");
    http.on("DELETE", "/v1.0/me/events/M", ScriptedReply::text("", 204));
    CalendarEvent wholeSeries = withIds(event(2, "Every time"), "occ-2", "series", "M");
    wholeSeries.deleted = true;
    CalendarEvent neverPushed = event(3, "Draft");
    neverPushed.deleted = true;
    EXPECT_EQ(push({wholeSeries, neverPushed}), (std::vector<PushResult>{deleted(2), deleted(3)}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"DELETE /v1.0/me/events/M"}));
}

TEST_F(GraphPush, RulesThePatternCannotHoldAreRefusedWithoutARequest) {
    http.on("POST", "/v1.0/me/events", ScriptedReply::json(R"({"id":"n"})", 201));
    CalendarEvent setPos = event(1, "Last weekday");
    setPos.rrule = "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1";
    CalendarEvent custom = withIds(event(2, "Odd days"), "x");
    custom.customDates = {"20240601"};
    const CalendarEvent plain = event(3, "Plain");

    const std::string suffix = "\u201D can't be stored in Microsoft 365.";
    EXPECT_EQ(push({setPos, custom, plain}),
              (std::vector<PushResult>{error(1, "The repeat rule of \u201CLast weekday" + suffix),
                                       error(2, "The repeat rule of \u201COdd days" + suffix), ok(3, "n")}));
    EXPECT_EQ(sent(), (std::vector<std::string>{"POST /v1.0/me/events"}));
}

TEST_F(GraphPush, RequestFailuresStayWithTheirEvent) {
    http.once("PATCH", "/v1.0/me/events/a", ScriptedReply::failure(TransportError::Code::timedOut));
    http.on("PATCH", "/v1.0/me/events/b", ScriptedReply::json(R"({"id":"b"})"));
    const auto results = push({withIds(event(1, "A"), "a"), withIds(event(2, "B"), "b")});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0],
              error(1, "Microsoft: " + std::string(TransportError(TransportError::Code::timedOut).what())));
    EXPECT_EQ(results[1], ok(2, "b"));

    session->signOut();
    EXPECT_EQ(push({withIds(event(1, "A"), "a")}), (std::vector<PushResult>{error(1, "Sign in to sync.")}));
}

} // namespace
} // namespace harbinet::graphTest

// Guards the push: which request each kind of local change becomes (insert, patch with
// If-Match, patch of a series occurrence, delete), what each answer gives the engine, the
// conflict answer 412 with the service's current copy, and that one event's failure (a
// status, no answer at all, a body that cannot be encoded) never stops the others.
#include "GoogleConnectorFixture.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace harbinet {
namespace {

using test::ScriptedReply;
using test::utcTime;
using Json = nlohmann::json;

CalendarEvent googleConnectorPushLocal(std::int64_t id, const std::string& subject) {
    CalendarEvent e;
    e.autoid = id;
    e.subject = subject;
    e.start = utcTime(2026, 3, 10, 9);
    e.end = utcTime(2026, 3, 10, 10);
    e.sourceId = "g1";
    e.calendarRemoteId = "cal";
    e.dirty = true;
    return e;
}

CalendarEvent sent(std::int64_t id, const std::string& subject, const std::string& externalId,
                   std::optional<std::string> etag = std::nullopt) {
    auto e = googleConnectorPushLocal(id, subject);
    e.externalId = externalId;
    e.etag = std::move(etag);
    return e;
}

CalendarEvent googleConnectorPushOccurrence(std::int64_t id, std::int64_t parentId, Instant original,
                                            bool allDay) {
    auto e = googleConnectorPushLocal(id, "Moved");
    e.parentId = parentId;
    e.originalInstanceDate = original;
    e.allDay = allDay;
    return e;
}

class GooglePush : public test::GoogleConnectorFixture {
protected:
    std::vector<PushResult> push(const std::vector<CalendarEvent>& events) {
        return connector.push(events, [this](std::int64_t id) -> std::optional<CalendarEvent> {
            const auto it = stored.find(id);
            return it == stored.end() ? std::nullopt : std::optional<CalendarEvent>(it->second);
        });
    }

    std::map<std::int64_t, CalendarEvent> stored; // what the lookup finds
};

// ---- Which request ---------------------------------------------------------------------------

struct RequestCase {
    const char* name;
    std::function<CalendarEvent()> event;
    std::optional<CalendarEvent> master; // stored under local id 1
    const char* method;
    const char* path;
    std::optional<std::string> ifMatch;
    bool sendsRecurrence;
};

const RequestCase requestCases[] = {
    {"a sent event is patched with its etag", [] { return sent(5, "Lunch", "e1", "\"7\""); }, std::nullopt,
     "PATCH", "/calendar/v3/calendars/cal/events/e1", "\"7\"", true},
    {"a sent event without an etag is patched unconditionally", [] { return sent(5, "Lunch", "e1"); },
     std::nullopt, "PATCH", "/calendar/v3/calendars/cal/events/e1", std::nullopt, true},
    {"a new event is inserted into the primary calendar when it names none",
     [] {
         auto e = googleConnectorPushLocal(5, "Lunch");
         e.calendarRemoteId.reset();
         return e;
     },
     std::nullopt, "POST", "/calendar/v3/calendars/primary/events", std::nullopt, true},
    {"ids are encoded once as path segments",
     [] {
         auto e = sent(5, "Lunch", "a/b c%", "\"7\"");
         e.calendarRemoteId = "team@group.example";
         return e;
     },
     std::nullopt, "PATCH", "/calendar/v3/calendars/team%40group.example/events/a%2Fb%20c%25", "\"7\"", true},
    {"a new all-day occurrence patches the occurrence of its series",
     [] { return googleConnectorPushOccurrence(5, 1, DayKey{20260310}.noonUTC(), true); },
     sent(1, "Series", "M"), "PATCH", "/calendar/v3/calendars/cal/events/M_20260310", std::nullopt, false},
    {"a new timed occurrence is named by its scheduled start in UTC",
     [] { return googleConnectorPushOccurrence(5, 1, utcTime(2026, 3, 10, 9), false); },
     sent(1, "Series", "M"), "PATCH", "/calendar/v3/calendars/cal/events/M_20260310T090000Z", std::nullopt,
     false},
    {"an occurrence whose series was never sent is inserted with its own recurrence",
     [] { return googleConnectorPushOccurrence(5, 1, utcTime(2026, 3, 10, 9), false); },
     googleConnectorPushLocal(1, "Series"), "POST", "/calendar/v3/calendars/cal/events", std::nullopt, true},
    {"a sent occurrence is patched by its own id",
     [] {
         auto e = googleConnectorPushOccurrence(5, 1, utcTime(2026, 3, 10, 9), false);
         e.externalId = "M_20260310T090000Z";
         e.etag = "\"2\"";
         return e;
     },
     sent(1, "Series", "M"), "PATCH", "/calendar/v3/calendars/cal/events/M_20260310T090000Z", "\"2\"", false},
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

class GooglePushRequests : public GooglePush, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(GooglePushRequests, SendsTheEventAsExpected) {
    const auto& c = GetParam();
    if (c.master) {
        stored[1] = *c.master;
    }
    http.on("*", ".*", ScriptedReply::json(R"({"id": "new-id", "etag": "\"9\""})"));
    const auto event = c.event();
    EXPECT_EQ(push({event}),
              std::vector<PushResult>({PushResult{5, "new-id", "\"9\"", false, std::nullopt}}));

    // A patch first reads the copy it changes (for the reminders kept there).
    const auto requests = seen();
    const bool patch = std::string(c.method) == "PATCH";
    ASSERT_EQ(requests.size(), patch ? 2u : 1u);
    if (patch) {
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].path, c.path);
    }
    const auto& write = requests.back();
    EXPECT_EQ(write.method, c.method);
    EXPECT_EQ(write.path, c.path);
    EXPECT_EQ(write.query, "");
    EXPECT_EQ(write.header("If-Match"), c.ifMatch);
    EXPECT_EQ(write.header("Content-Type"), "application/json");
    const Json body = Json::parse(write.body);
    EXPECT_EQ(body.contains("recurrence"), c.sendsRecurrence);
    EXPECT_EQ(body["summary"], event.subject);
}

INSTANTIATE_TEST_SUITE_P(Table, GooglePushRequests, ::testing::ValuesIn(requestCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
});

// ---- What the answers give -----------------------------------------------------------------

TEST_F(GooglePush, SavedAnswersGiveIdsAndEtags) {
    http.on("GET", ".*", ScriptedReply::json(R"({"id": "e1"})"));
    http.once("*", ".*", ScriptedReply::json(R"({"etag": "\"3\""})"));  // no id: the event keeps its own
    http.once("*", ".*", ScriptedReply::json(R"({"id": "e2"})"));       // no etag: none
    http.once("*", ".*", ScriptedReply::text("saved", 204));            // no event for a new one: not saved
    http.once("*", ".*", ScriptedReply::json(R"({"error": {}})", 403)); // a read-only calendar
    const auto results = push({sent(1, "One", "e1", "\"2\""), googleConnectorPushLocal(2, "Two"),
                               googleConnectorPushLocal(3, "Three"), googleConnectorPushLocal(4, "Lunch")});
    EXPECT_EQ(results, (std::vector<PushResult>{
                           PushResult{1, "e1", "\"3\"", false, std::nullopt},
                           PushResult{2, "e2", std::nullopt, false, std::nullopt},
                           PushResult{3, std::nullopt, std::nullopt, false,
                                      "Google didn't save \u201CThree\u201D (its answer could not be read)."},
                           PushResult{4, std::nullopt, std::nullopt, false,
                                      "Google didn't save \u201CLunch\u201D (403)."},
                       }));
}

TEST_F(GooglePush, DeletionsCountWhatIsAlreadyGone) {
    for (const int status : {200, 204, 404, 410, 500}) {
        http.once("DELETE", ".*", ScriptedReply::text("", status));
    }
    std::vector<CalendarEvent> events;
    for (std::int64_t id = 1; id <= 5; ++id) {
        auto e = sent(id, "Gone", "e" + std::to_string(id));
        e.etag = "\"1\""; // never sent with a delete
        e.deleted = true;
        events.push_back(e);
    }
    auto unsent = googleConnectorPushLocal(6, "Never sent");
    unsent.deleted = true;
    events.push_back(unsent);

    const auto results = push(events);
    ASSERT_EQ(results.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], (PushResult{static_cast<std::int64_t>(i + 1), std::nullopt, std::nullopt, true,
                                          std::nullopt}));
    }
    EXPECT_EQ(results[4],
              (PushResult{5, std::nullopt, std::nullopt, false, "Google didn't delete an event (500)."}));
    EXPECT_EQ(results[5], (PushResult{6, std::nullopt, std::nullopt, true, std::nullopt}));

    const auto requests = seen();
    ASSERT_EQ(requests.size(), 5u); // none for the event that was never sent
    EXPECT_EQ(requests[0].path, "/calendar/v3/calendars/cal/events/e1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_FALSE(requests[0].header("If-Match"));
}

TEST_F(GooglePush, OneFailureNeverStopsTheOthers) {
    http.once("POST", ".*", ScriptedReply::failure(TransportError::Code::timedOut));
    http.on("POST", ".*", ScriptedReply::json(R"({"id": "e2"})"));
    auto broken = googleConnectorPushLocal(3, "Caf\xC3"); // cut in the middle of a character
    CalendarEvent unsaved = googleConnectorPushLocal(9, "Unsaved");
    unsaved.autoid.reset(); // never stored here: no result at all

    const auto results =
        push({googleConnectorPushLocal(1, "First"), unsaved, broken, googleConnectorPushLocal(2, "Second")});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].error,
              "Google: " + std::string(TransportError(TransportError::Code::timedOut).what()));
    EXPECT_EQ(results[1].localId, 3);
    EXPECT_EQ(results[1].error,
              "Google didn't save \u201C" + broken.subject + "\u201D (its text is not valid UTF-8).");
    EXPECT_EQ(results[2], (PushResult{2, "e2", std::nullopt, false, std::nullopt}));
    EXPECT_EQ(http.requestCount(), 2u); // the body that cannot be encoded is never sent
}

TEST_F(GooglePush, SignedOutSessionFailsEveryEventWithoutARequest) {
    connector.signOut();
    const auto results = push({googleConnectorPushLocal(1, "One"), sent(2, "Two", "e2")});
    EXPECT_EQ(results, (std::vector<PushResult>{
                           PushResult{1, std::nullopt, std::nullopt, false, "Sign in to sync."},
                           PushResult{2, std::nullopt, std::nullopt, false, "Sign in to sync."}}));
    EXPECT_EQ(http.requestCount(), 0u);
}

TEST_F(GooglePush, ASeriesCreatedInThisPushTakesItsOccurrences) {
    stored[1] = googleConnectorPushLocal(1, "Series"); // the store has no id for it until the push is applied
    http.on("POST", "/calendar/v3/calendars/cal/events", ScriptedReply::json(R"({"id": "M1"})"));
    http.on("PATCH", ".*", ScriptedReply::json(R"({"id": "M1_20260310"})"));
    auto series = googleConnectorPushLocal(1, "Series");
    series.rrule = "FREQ=DAILY";

    const auto results =
        push({series, googleConnectorPushOccurrence(2, 1, DayKey{20260310}.noonUTC(), true)});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (PushResult{2, "M1_20260310", std::nullopt, false, std::nullopt}));
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 3u); // the insert, then the occurrence read and patched
    EXPECT_EQ(requests[2].method, "PATCH");
    EXPECT_EQ(requests[2].path, "/calendar/v3/calendars/cal/events/M1_20260310");
}

// ---- Conflicts ---------------------------------------------------------------------------

TEST_F(GooglePush, ConflictHandsBackTheServicesCurrentCopy) {
    http.on("PATCH", ".*", ScriptedReply::json(R"({"error": "conditionNotMet"})", 412));
    http.on("GET", "/calendar/v3/calendars/cal/events/e1",
            ScriptedReply::json(R"({"id": "e1", "etag": "\"8\"", "summary": "Lunch at noon",
                                    "updated": "2026-03-15T09:00:00Z",
                                    "start": {"dateTime": "2026-03-10T11:00:00Z"}})"));
    const auto results = push({sent(5, "Lunch", "e1", "\"7\"")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].localId, 5);
    EXPECT_EQ(results[0].error, "\u201CLunch\u201D changed in Google too.");
    EXPECT_FALSE(results[0].externalId);
    EXPECT_FALSE(results[0].etag);
    ASSERT_TRUE(results[0].replacement);
    const auto& copy = *results[0].replacement;
    EXPECT_FALSE(copy.deleted);
    EXPECT_EQ(copy.event.subject, "Lunch at noon");
    EXPECT_EQ(copy.event.etag, "\"8\"");
    EXPECT_EQ(copy.event.externalId, "e1");
    EXPECT_EQ(copy.event.calendarRemoteId, "cal");
    EXPECT_EQ(copy.modified, utcTime(2026, 3, 15, 9));
}

TEST_F(GooglePush, ConflictWithAnEventThatIsGoneOrUnreadable) {
    http.on("PATCH", ".*", ScriptedReply::json("{}", 412));
    http.on("GET", "/calendar/v3/calendars/cal/events/gone", ScriptedReply::json("{}", 404));
    http.on("GET", "/calendar/v3/calendars/cal/events/cancelled",
            ScriptedReply::json(R"({"id": "cancelled", "status": "cancelled"})"));
    http.on("GET", "/calendar/v3/calendars/cal/events/broken", ScriptedReply::json("{}", 500));
    http.on("GET", "/calendar/v3/calendars/cal/events/offline",
            ScriptedReply::failure(TransportError::Code::timedOut));

    const auto results = push({sent(1, "A", "gone", "\"1\""), sent(2, "B", "cancelled", "\"1\""),
                               sent(3, "C", "broken", "\"1\""), sent(4, "D", "offline", "\"1\"")});
    ASSERT_EQ(results.size(), 4u);
    // The etag changed because the event was deleted: it is gone, not "changed in Google too".
    EXPECT_EQ(results[0], (PushResult{1, std::nullopt, std::nullopt, true, std::nullopt}));
    EXPECT_EQ(results[1], (PushResult{2, std::nullopt, std::nullopt, true, std::nullopt}));
    for (const auto& result : {results[2], results[3]}) {
        EXPECT_TRUE(result.error);
        EXPECT_FALSE(result.replacement); // it stays dirty and meets the conflict again next time
    }
}

TEST_F(GooglePush, APatchOfAnEventDeletedThereSaysItIsGone) {
    // events.patch answers 410 for a deleted event (404 for one never known); an occurrence that
    // was never sent and that its series lacks was not deleted, and stays an error.
    http.on("PATCH", "/calendar/v3/calendars/cal/events/e1", ScriptedReply::json("{}", 410));
    http.on("PATCH", "/calendar/v3/calendars/cal/events/e2", ScriptedReply::json("{}", 404));
    http.on("PATCH", "/calendar/v3/calendars/cal/events/M_20260310", ScriptedReply::json("{}", 404));
    http.on("GET", ".*", ScriptedReply::json("{}", 404));
    stored[7] = sent(7, "Series", "M");
    const auto results = push({sent(1, "A", "e1", "\"1\""), sent(2, "B", "e2"),
                               googleConnectorPushOccurrence(3, 7, DayKey{20260310}.noonUTC(), true)});
    EXPECT_EQ(results, (std::vector<PushResult>{PushResult{1, std::nullopt, std::nullopt, true, std::nullopt},
                                                PushResult{2, std::nullopt, std::nullopt, true, std::nullopt},
                                                PushResult{3, std::nullopt, std::nullopt, false,
                                                           "Google didn't save \u201CMoved\u201D (404)."}}));
}

// ---- Partial updates and repeatable inserts --------------------------------------------------

TEST_F(GooglePush, APatchCarriesOnlyTheFieldsChangedSinceTheBase) {
    http.on("*", ".*", ScriptedReply::json(R"({"id": "e1", "etag": "\"9\""})"));
    const CalendarEvent agreed = sent(5, "Lunch", "e1", "\"7\"");
    CalendarEvent edited = agreed;
    edited.subject = "Lunch with Sam";
    edited.completed = true;
    CalendarEvent recoloured = sent(6, "Tea", "e2", "\"7\"");
    recoloured.colorInt = Argb{0xFF112233}; // a colour this connector does not write
    const auto results = connector.push({edited, recoloured}, {}, [&](std::int64_t id) {
        return std::optional<CalendarEvent>(id == 5 ? agreed : sent(6, "Tea", "e2", "\"7\""));
    });
    EXPECT_EQ(results, (std::vector<PushResult>{PushResult{5, "e1", "\"9\"", false, std::nullopt},
                                                PushResult{6, "e2", "\"7\"", false, std::nullopt}}));
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 1u); // no reminders to merge: no read; nothing to send for "Tea"
    EXPECT_EQ(requests[0].method, "PATCH");
    EXPECT_EQ(Json::parse(requests[0].body), Json::parse(R"({"summary": "Lunch with Sam",
                              "extendedProperties": {"private": {"hbtCompleted": "1"}}})"));
}

TEST_F(GooglePush, AnInsertChoosesTheSameIdEveryTimeAndTakesOverTheCopyItFinds) {
    // The first insert made the event but its answer was lost: the second meets 409.
    http.once("POST", ".*", ScriptedReply::failure(TransportError::Code::timedOut));
    http.once("POST", ".*", ScriptedReply::json(R"({"error": {"code": 409}})", 409));
    http.on("GET", ".*", ScriptedReply::json(R"({"id": "x"})"));
    http.on("PATCH", ".*", ScriptedReply::json(R"({"etag": "\"4\""})"));
    http.on("POST", ".*", ScriptedReply::json(R"({"id": "y"})"));
    auto lunch = googleConnectorPushLocal(5, "Lunch");
    lunch.createDate = utcTime(2026, 3, 1, 8);

    EXPECT_TRUE(push({lunch}).front().error);
    const auto results = push({lunch});
    const auto requests = seen();
    ASSERT_EQ(requests.size(), 4u);
    const std::string chosen = Json::parse(requests[0].body).at("id");
    EXPECT_EQ(chosen.size(), 26u);
    EXPECT_EQ(chosen.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
    EXPECT_EQ(Json::parse(requests[1].body).at("id"), chosen);
    EXPECT_EQ(requests[3].method, "PATCH");
    EXPECT_EQ(requests[3].path, "/calendar/v3/calendars/cal/events/" + chosen);
    EXPECT_FALSE(Json::parse(requests[3].body).contains("id"));
    EXPECT_EQ(results, (std::vector<PushResult>{PushResult{5, chosen, "\"4\"", false, std::nullopt}}));

    // Another event, or the same one in another database (another source id), chooses another.
    auto other = lunch;
    other.autoid = 6;
    auto elsewhere = lunch;
    elsewhere.sourceId = "google-5D2C7A1B";
    push({other, elsewhere});
    const auto later = seen();
    EXPECT_NE(Json::parse(later[4].body).at("id"), chosen);
    EXPECT_NE(Json::parse(later[5].body).at("id"), chosen);
}

} // namespace
} // namespace harbinet

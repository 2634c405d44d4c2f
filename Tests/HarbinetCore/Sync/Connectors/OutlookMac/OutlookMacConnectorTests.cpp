// The Outlook for Mac connector against a fake script answering JSON: the pull window and
// calendar filter, answers of the wrong shape failing the pull or the push, and the props the
// push sends.
#include "Support/FakeOutlookScript.h"
#include "Support/TestTimes.h"
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookMapping.h"
#include "Sync/Contract/SyncError.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

// Runs the operation and returns a copy of the SyncError it throws, so a test can look at its
// kind. Another exception type is not caught and fails the test through gtest. When nothing is
// thrown, the error returned is itself built by SyncError::server, so ADD_FAILURE, not the
// caller's check of the kind, is what reports the miss.
template <typename Operation> SyncError outlookMacConnectorErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError& e) {
        return e;
    }
    ADD_FAILURE() << "no SyncError";
    return SyncError::server("<none>");
}

SourceCalendar outlookMacConnectorIncluded(const std::string& remoteId) {
    return SourceCalendar{"ol|" + remoteId, "ol", remoteId, remoteId, std::nullopt, true, false};
}

// Builds the smallest row the pull accepts: an id, a subject and both dates written by the
// mapping's own dateText. Calendar, recurrence and modification date are left out, so each test
// adds just the key it is about.
Json row(const std::string& id, Instant start, Instant end) {
    return {{"id", id},
            {"startTime", outlookMapping::dateText(start)},
            {"endTime", outlookMapping::dateText(end)},
            {"subject", "Event " + id}};
}

struct OutlookMacConnectorTest : ::testing::Test {
    // Each call makes a new connector on the same fake script, so answers set at any point reach
    // it and no state carries over between pulls. The clock stands at 10:00 UTC, which is 11:00 in
    // the UTC+1 zone.
    OutlookMacConnector connector() {
        return OutlookMacConnector(outlook.run(),
                                   ConnectorEnvironment{.clock = [] { return utc(2024, 5, 16, 10); },
                                                        .zone = *Calendar::named("Etc/GMT-1")});
    }
    // Pulls with an empty sync state and keeps the order of the changes. Every change must have an
    // external id, since it is dereferenced unchecked.
    std::vector<std::string> pulledIds(const std::vector<SourceCalendar>& calendars) {
        std::vector<std::string> ids;
        for (const auto& change : connector().pull({}, calendars).changes) {
            ids.push_back(*change.event.externalId);
        }
        return ids;
    }

    test::FakeOutlookScript outlook;
};

TEST_F(OutlookMacConnectorTest, ServesOutlookAndCanWrite) {
    outlook.answer("check", R"({"version":"16.89","events":3})");
    // The second entry has no id and is left out of the expected list, while the first still comes
    // through.
    outlook.answer("calendars", R"([{"id":"A","name":"Calendar"},{"name":"no id"}])");
    auto c = connector();
    EXPECT_EQ(c.kind(), SourceKind::outlookMac);
    EXPECT_TRUE(c.canWrite());
    EXPECT_EQ(c.check(), (OutlookScript::Check{"16.89", 3}));
    EXPECT_EQ(c.listCalendars(),
              (std::vector<RemoteCalendar>{{"A", "Calendar", std::nullopt, false, false}}));
}

TEST_F(OutlookMacConnectorTest, PullKeepsTheWindowAndRepeatingEventsWhateverTheirDates) {
    // Today starts 16 May 2024 00:00 in UTC+1 (15 May 23:00 UTC): the window runs from 16 March
    // 00:00 local, with a day's grace for ends, to 16 July 2025 00:00 local.
    Json repeating = row("repeating", utc(2019, 1, 7, 8), utc(2019, 1, 7, 9));
    // The dates from 2019 lie far before the window; the row is kept because later occurrences can
    // fall inside it.
    repeating["isRecurring"] = true;
    repeating["recurrence"] = {{"recurrenceType", "weekly"}};
    Json modified = row("modified", utc(2024, 6, 1, 8), utc(2024, 6, 1, 9));
    modified["modificationDate"] = "2024-05-01T12:00:00Z";
    Json unreadableModified = row("unreadable", utc(2024, 6, 2, 8), utc(2024, 6, 2, 9));
    unreadableModified["modificationDate"] = "yesterday";
    // The grace moves the earliest end to 14 March 23:00 UTC. The first row ends on 13 March 23:00
    // and is dropped, the second on 15 March 11:00 and is kept. The window's end is inclusive: 15
    // July 23:00 UTC is exactly 16 July 00:00 local and stays, while a start one hour later goes.
    const Json rows{
        row("ended-2m2d", utc(2024, 3, 13, 21), utc(2024, 3, 13, 23)), // two months and two days before today
        row("ended-2m12h", utc(2024, 3, 15, 10), utc(2024, 3, 15, 11)), // two months and twelve hours
        row("starts-at-end", utc(2025, 7, 15, 23), utc(2025, 7, 16, 1)),
        row("starts-after", utc(2025, 7, 16, 0), utc(2025, 7, 16, 1)),
        repeating,
        modified,
        unreadableModified,
        {{"id", "no-start"}},
    };
    outlook.answer("list", rows.dump());

    const CalendarConnector::SyncState state{{"kept", "as is"}};
    const auto result = connector().pull(state, {});
    std::vector<std::string> ids;
    for (const auto& change : result.changes) {
        ids.push_back(*change.event.externalId);
        EXPECT_FALSE(change.deleted);
        EXPECT_FALSE(change.parentExternalId);
        EXPECT_FALSE(change.cancelledInstance);
    }
    // The changes keep the order of the rows, which the indexes below rely on. The row without a
    // start is skipped without failing the pull.
    EXPECT_EQ(ids, (std::vector<std::string>{"ended-2m12h", "starts-at-end", "repeating", "modified",
                                             "unreadable"}));
    // The recurrence names no weekday, so it comes from the start: 7 January 2019 was a Monday.
    EXPECT_EQ(result.changes[2].event.rrule, "FREQ=WEEKLY;BYDAY=MO");
    EXPECT_EQ(result.changes[3].modified, utc(2024, 5, 1, 12));
    // An unreadable modification date costs only that field, not the event.
    EXPECT_FALSE(result.changes[4].modified);
    // The connector keeps no state of its own between pulls and hands back what it was given.
    EXPECT_EQ(result.newState, state);
    EXPECT_TRUE(result.isComplete);
    EXPECT_TRUE(result.resetCalendars.empty());
    EXPECT_TRUE(result.categories.empty());
    EXPECT_EQ(outlook.calls(), std::vector<std::string>{"list"});
}

TEST_F(OutlookMacConnectorTest, PullDropsRowsOfCalendarsThatAreNotIncluded) {
    Json a = row("in-A", utc(2024, 6, 1, 8), utc(2024, 6, 1, 9));
    a["calendar"] = "A";
    Json b = row("in-B", utc(2024, 6, 1, 8), utc(2024, 6, 1, 9));
    b["calendar"] = "B";
    Json blank = row("blank", utc(2024, 6, 1, 8), utc(2024, 6, 1, 9));
    // An empty calendar and a missing one are treated alike: the row can't be tied to an excluded
    // calendar, so the filter keeps it.
    blank["calendar"] = "";
    const Json none = row("none", utc(2024, 6, 1, 8), utc(2024, 6, 1, 9));
    outlook.answer("list", Json{a, b, blank, none}.dump());

    EXPECT_EQ(pulledIds({outlookMacConnectorIncluded("A")}),
              (std::vector<std::string>{"in-A", "blank", "none"}));
    // An empty list of calendars means no filter at all, not that every calendar is excluded.
    EXPECT_EQ(pulledIds({}), (std::vector<std::string>{"in-A", "in-B", "blank", "none"}));
}

// An empty complete pull would purge every clean local copy of the source, so a "list" answer
// that is not an array of objects fails the pull instead.
TEST_F(OutlookMacConnectorTest, ListAnswerOfTheWrongShapeFailsThePull) {
    // The last answer has one good row before the bad one: a single entry that is not an object
    // fails the whole answer.
    for (const char* answer : {R"({"rows":[]})", R"([1,2])", R"([{"id":"A"},"B"])"}) {
        outlook.answer("list", answer);
        const auto error = outlookMacConnectorErrorOf([&] { connector().pull({}, {}); });
        EXPECT_EQ(error.kind(), SyncError::Kind::server) << answer;
    }
    // An empty array has the right shape, so it is a valid pull without changes.
    outlook.answer("list", "[]");
    EXPECT_TRUE(connector().pull({}, {}).changes.empty());
}

TEST_F(OutlookMacConnectorTest, PushSendsTheMappedPropsAndReadsTheAnswers) {
    // An all-day event is stored at noon UTC of its first and last day, so a one-day event has
    // equal start and end.
    CalendarEvent holiday("Holiday", DayKey{20240315}.noonUTC(), DayKey{20240315}.noonUTC(), true);
    holiday.autoid = 12;
    holiday.externalId = "OL-12";
    holiday.calendarRemoteId = "A";
    holiday.alarmMins = 1425;
    CalendarEvent meeting("Meeting", utc(2024, 3, 15, 8, 30), utc(2024, 3, 15, 9, 30), false);
    meeting.autoid = 13;
    meeting.rrule = "FREQ=HOURLY";
    CalendarEvent gone("Gone", utc(2024, 3, 15, 8), utc(2024, 3, 15, 9), false);
    gone.autoid = 14;
    gone.externalId = "OL-14";
    gone.deleted = true;
    outlook.answer("delete", "[]");
    // Answers are matched to events by key, the autoid as text. One refused event gives an error
    // for that event alone and doesn't fail the push.
    outlook.answer("write", R"([{"key":"12","id":"OL-12"},{"key":"13","error":"The calendar is full."}])");

    const auto results = connector().push({holiday, meeting, gone}, {});
    // The deletion was pushed last but is reported first, because the delete call runs before the
    // write call.
    const std::vector<PushResult> expected{
        {14, std::nullopt, std::nullopt, true, std::nullopt},
        {12, "OL-12", std::nullopt, false, std::nullopt},
        {13, std::nullopt, std::nullopt, false, "Outlook didn't save an event: The calendar is full."},
    };
    EXPECT_EQ(results, expected);
    EXPECT_EQ(outlook.calls(), (std::vector<std::string>{"delete", "write"}));
    EXPECT_EQ(outlook.payload("delete"), Json({"OL-14"}));

    const Json items = outlook.payload("write");
    // This has to stop the test: indexing a const array past its end is undefined.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["key"], "12");
    EXPECT_EQ(items[0]["id"], "OL-12");
    EXPECT_EQ(items[0]["calendar"], "A");
    EXPECT_EQ(items[0]["props"]["startTime"], "2024-03-14T23:00:00.000Z"); // local midnights of 15 March
    EXPECT_EQ(items[0]["props"]["endTime"], "2024-03-15T23:00:00.000Z");
    // For an all-day event the alarm of 1425 is turned round within the day: 1440 - 1425 = 15
    // minutes before midnight.
    EXPECT_EQ(items[0]["props"]["reminderTime"], 15);
    EXPECT_EQ(items[0]["props"].size(), 12u);
    EXPECT_EQ(items[1]["key"], "13");
    // A new event has no id key at all, rather than a null one.
    EXPECT_FALSE(items[1].contains("id"));
    EXPECT_TRUE(items[1]["props"]["recurrence"].is_null());
}

// Without results every pushed event stays dirty and is sent again; reading a malformed answer
// as "no results" would hide that the script is broken, so the push fails.
TEST_F(OutlookMacConnectorTest, WriteAnswerOfTheWrongShapeFailsThePush) {
    CalendarEvent meeting("Meeting", utc(2024, 3, 15, 8, 30), utc(2024, 3, 15, 9, 30), false);
    meeting.autoid = 13;
    for (const char* answer : {R"({"saved":1})", R"(["13"])", "not json"}) {
        // Each round replaces the previous answer, so the same event is pushed against all three
        // shapes, including text that is not JSON.
        outlook.answer("write", answer);
        EXPECT_EQ(outlookMacConnectorErrorOf([&] { connector().push({meeting}, {}); }).kind(),
                  SyncError::Kind::server)
            << answer;
    }
}

} // namespace
} // namespace harbinet

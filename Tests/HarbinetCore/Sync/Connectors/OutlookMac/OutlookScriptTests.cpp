// The Outlook commands against a fake script: each answer shape, error answers, garbage output,
// failed runs, and a push that sends at most one "delete" and one "write".
#include "Support/FakeOutlookScript.h"
#include "Sync/Connectors/OutlookMac/OutlookScript.h"
#include "Sync/Contract/SyncError.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using FakeOutlook = test::FakeOutlookScript;

template <typename Operation> SyncError outlookScriptErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError& e) {
        return e;
    }
    // ADD_FAILURE is used because FAIL() returns without a value, which a function returning
    // SyncError can't do.
    ADD_FAILURE() << "no SyncError";
    return SyncError::server("<none>");
}

// Only the id and the subject vary. The id is what push sends as the text "key" and returns as
// localId. With no externalId set the event counts as new, so a test that wants an update or a
// delete in Outlook must set one.
CalendarEvent outlookScriptEvent(std::int64_t id) {
    CalendarEvent e("Event " + std::to_string(id), instantFromMillis(0), instantFromMillis(3'600'000), false);
    e.autoid = id;
    return e;
}

// Stands in for the real property mapping, which push takes as a callback; the payloads expected
// below therefore hold nothing but the subject.
Json propsOf(const CalendarEvent& e) {
    return Json{{"subject", e.subject}};
}

TEST(OutlookScriptTest, AnErrorAnswerFailsEveryCommandWithItsText) {
    FakeOutlook outlook;
    for (const char* command : {"check", "calendars", "list", "write", "delete"}) {
        outlook.answer(command, R"({"error":"  Outlook is busy \n"})");
    }
    const auto script = outlook.script();
    const auto busy = SyncError::server("Outlook:   Outlook is busy \n"); // neither trimmed nor shortened
    EXPECT_EQ(outlookScriptErrorOf([&] { script.check(); }), busy);
    EXPECT_EQ(outlookScriptErrorOf([&] { script.calendars(); }), busy);
    EXPECT_EQ(outlookScriptErrorOf([&] { script.list(); }), busy);
    // Push has two commands, so it is tested twice: a deleted event with an Outlook id reaches
    // "delete", and the live event in the second call reaches "write" alone.
    auto gone = outlookScriptEvent(6);
    gone.deleted = true;
    gone.externalId = "X";
    EXPECT_EQ(outlookScriptErrorOf([&] { script.push({gone}, propsOf); }), busy);
    EXPECT_EQ(outlookScriptErrorOf([&] { script.push({outlookScriptEvent(7)}, propsOf); }), busy);
}

// A field of the wrong type falls back to its default by itself: a numeric version gives "" and an
// events count sent as text gives 0. Even an array is no error here, it just yields both defaults.
TEST(OutlookScriptTest, CheckReadsVersionAndEventCountWhereTheyHaveTheRightType) {
    struct Case {
        const char* answer;
        OutlookScript::Check expected;
    };
    const Case cases[] = {
        {R"({"version":"16.89","events":421})", {"16.89", 421}},
        {R"({"version":"16.89"})", {"16.89", 0}},
        {R"({"version":16,"events":"7"})", {"", 0}},
        {R"({"error":5,"events":3})", {"", 3}}, // an "error" that is not a text is no error answer
        {R"(["16.89", 421])", {"", 0}},
    };
    for (const auto& c : cases) {
        FakeOutlook outlook;
        outlook.answer("check", c.answer);
        EXPECT_EQ(outlook.script().check(), c.expected) << c.answer;
    }
}

// An entry counts only with a text id, so of the four rows the nameless-id one and the one with id
// 7 are dropped. "A" has no name and gets "Calendar".
TEST(OutlookScriptTest, CalendarsNeedAnIdAndDefaultTheirName) {
    FakeOutlook outlook;
    outlook.answer("calendars", R"([{"id":"A"},{"name":"x"},{"id":"B","name":"Work"},{"id":7,"name":"y"}])");
    EXPECT_EQ(outlook.script().calendars(),
              (std::vector<RemoteCalendar>{{"A", "Calendar", std::nullopt, false, false},
                                           {"B", "Work", std::nullopt, false, false}}));
    // An answer of the wrong shape gives no calendars instead of an error, unlike "list". One
    // element that is no object is enough: the 3 also costs the readable "A" its place.
    for (const char* shape : {R"({"id":"A"})", R"([{"id":"A"},3])", "[]"}) {
        FakeOutlook other;
        other.answer("calendars", shape);
        EXPECT_TRUE(other.script().calendars().empty()) << shape;
    }
}

// Rows come back as the script's own JSON objects in the script's order; a row without a subject
// is still a row.
TEST(OutlookScriptTest, ListGivesTheRowsAndFailsOnAnyOtherShape) {
    FakeOutlook outlook;
    outlook.answer("list", R"([{"id":"2","subject":"b"},{"id":"1"}])");
    const auto rows = outlook.script().list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("subject"), "b");
    EXPECT_EQ(rows[1].at("id"), "1");

    // An empty array is a valid answer, an empty calendar, and must stay apart from the wrong
    // shapes below.
    FakeOutlook empty;
    empty.answer("list", "[]");
    EXPECT_TRUE(empty.script().list().empty());

    // Taking these as "no rows" would make a complete pull that purges every local copy.
    for (const char* shape : {"{}", R"({"rows":[]})", "[1]", R"([{"id":"1"},"x"])", "[[]]"}) {
        FakeOutlook other;
        other.answer("list", shape);
        EXPECT_EQ(outlookScriptErrorOf([&] { other.script().list(); }),
                  SyncError::server("Outlook: unexpected answer to \"list\"."))
            << shape;
    }
}

// Text that parses can fail too: 42, "text" and null are valid JSON but neither array nor object,
// and "[1] [2]" has a second value after the first. An array or object of the wrong shape, such as
// "{}", gets past this step and fails with the "unexpected answer" text instead.
TEST(OutlookScriptTest, OutputThatIsNotAJsonArrayOrObjectFails) {
    for (const char* output :
         {"", "\n", "garbage", "42", "\"text\"", "null", "[1] [2]", "{\"a\":", "\xff\xfe"}) {
        FakeOutlook outlook;
        outlook.answer("list", output);
        EXPECT_EQ(outlookScriptErrorOf([&] { outlook.script().list(); }),
                  SyncError::server("Outlook: the script's answer isn't JSON."))
            << output;
    }
}

// Answers a broken or hostile script could print: read as "not JSON", never a crash of the
// whole application by stack overflow.
TEST(OutlookScriptTest, AnAnswerNestedTooDeepIsNotJson) {
    const std::string deepArray = std::string(300'000, '[') + std::string(300'000, ']');
    std::string deepObject;
    // Each round opens one more object under "a"; the innermost value is "x", and the same number
    // of braces closes them all, so the text is well formed and only its depth can make it fail.
    for (int i = 0; i < 300'000; ++i) {
        deepObject += R"({"a":)";
    }
    deepObject += R"("x")" + std::string(300'000, '}');
    // The last row nests 66 arrays, one outside and 65 within, so it tests the depth limit itself
    // and not sheer size. The two "inside a row" cases put the depth below an otherwise normal
    // list answer.
    const struct {
        std::string output;
        const char* what;
    } answers[] = {
        {deepArray, "arrays"},
        {R"([{"id":"1","props":)" + deepArray + "}]", "arrays inside a row"},
        {R"([{"id":"1","props":)" + deepObject + "}]", "objects inside a row"},
        {"[" + std::string(65, '[') + std::string(65, ']') + "]", "just past the limit"},
    };
    const auto notJson = SyncError::server("Outlook: the script's answer isn't JSON.");
    for (const auto& answer : answers) {
        // The runner ignores its arguments, so one output serves all four commands. It holds the
        // answer by reference, which is fine while the script lives no longer than this loop
        // round.
        const OutlookScript script([&](const std::vector<std::string>&) { return answer.output; });
        EXPECT_EQ(outlookScriptErrorOf([&] { script.list(); }), notJson) << answer.what;
        EXPECT_EQ(outlookScriptErrorOf([&] { script.calendars(); }), notJson) << answer.what;
        EXPECT_EQ(outlookScriptErrorOf([&] { script.check(); }), notJson) << answer.what;
        EXPECT_EQ(outlookScriptErrorOf([&] { script.push({outlookScriptEvent(7)}, propsOf); }), notJson)
            << answer.what;
    }
}

TEST(OutlookScriptTest, AFailedRunFailsTheCommandWithTheClassifiedError) {
    FakeOutlook outlook;
    outlook.answer("calendars", "[]");
    // The command has a readable answer as well, yet the failed run decides. The raw script
    // message is replaced by a fixed text for the user.
    outlook.fail("calendars", 1, "execution error: Application isn't running. (-600)\n");
    EXPECT_EQ(outlookScriptErrorOf([&] { outlook.script().calendars(); }),
              SyncError::notConfigured("Microsoft Outlook isn't installed or couldn't be opened."));
}

TEST(OutlookScriptTest, PushSendsOneDeleteAndOneWriteAndReadsTheAnswers) {
    FakeOutlook outlook;
    outlook.answer("delete", "{}");
    // Four kinds of row: 12 is saved with a new id, 13 is refused, "abc" is no number and gives no
    // result, and "+15" reads as 15 but its numeric id is not taken, so its result carries neither
    // id nor error.
    outlook.answer("write", R"([{"key":"12","id":"N12"},{"key":"13","error":"The item is locked."},)"
                            R"({"key":"abc","id":"Z"},{"key":"+15","id":7}])");

    // A parentId marks a single occurrence of a series. Push refuses it itself with an error
    // result, and it appears in no payload.
    auto occurrence = outlookScriptEvent(5);
    occurrence.parentId = 1;
    auto deletedInOutlook = outlookScriptEvent(6);
    deletedInOutlook.deleted = true;
    deletedInOutlook.externalId = "X6";
    // Without an externalId there is nothing to delete in Outlook, so push reports it as deleted
    // without sending it.
    auto deletedLocalOnly = outlookScriptEvent(7);
    deletedLocalOnly.deleted = true;
    auto created = outlookScriptEvent(12);
    created.calendarRemoteId = "C";
    auto updated = outlookScriptEvent(13);
    updated.externalId = "E13";
    // Sent, but missing from the answer: it gets no result at all, so the expected list goes from
    // 13 to 15.
    const auto unanswered = outlookScriptEvent(14);
    const auto oddKey = outlookScriptEvent(15);

    // The events are passed out of order on purpose for the comparison below, which is strict
    // about order: 5, 6 and 7 come out ahead of 12, although 12 went in first.
    const auto results = outlook.script().push(
        {created, occurrence, deletedInOutlook, updated, deletedLocalOnly, unanswered, oddKey}, propsOf);

    EXPECT_EQ(results, (std::vector<PushResult>{
                           {5, std::nullopt, std::nullopt, false,
                            "Change single occurrences of an Outlook series in Outlook itself."},
                           {6, std::nullopt, std::nullopt, true, std::nullopt},
                           {7, std::nullopt, std::nullopt, true, std::nullopt},
                           {12, "N12", std::nullopt, false, std::nullopt},
                           {13, std::nullopt, std::nullopt, false,
                            "Outlook didn't save an event: The item is locked."},
                           {15, std::nullopt, std::nullopt, false, std::nullopt},
                       }));
    EXPECT_EQ(outlook.calls(), (std::vector<std::string>{"delete", "write"}));
    EXPECT_EQ(outlook.payload("delete"), Json::parse(R"(["X6"])"));
    // "calendar" is present only where the event names one and "id" only where it has an
    // externalId, which is what tells the update of 13 from the new events.
    EXPECT_EQ(outlook.payload("write"), Json::parse(R"([
        {"key":"12","props":{"subject":"Event 12"},"calendar":"C"},
        {"key":"13","props":{"subject":"Event 13"},"id":"E13"},
        {"key":"14","props":{"subject":"Event 14"}},
        {"key":"15","props":{"subject":"Event 15"}}])"));
}

// The key must be a text that is read to its end: one leading sign is allowed, "+-1", "1.0" and "
// 1" are not, and the number 8 is no text. INT64_MAX passes and one more overflows, so its row is
// dropped. Keys aren't matched with the events sent: one event goes in and three results come out.
TEST(OutlookScriptTest, WriteAnswerKeysMustBeWholeDecimal64BitIntegers) {
    FakeOutlook outlook;
    outlook.answer("write", R"([{"key":"-3"},{"key":"+7"},{"key":"9223372036854775807"},)"
                            R"({"key":"9223372036854775808"},{"key":""},{"key":"1.0"},{"key":" 1"},)"
                            R"({"key":"+-1"},{"key":"0x1"},{"key":8}])");
    std::vector<std::int64_t> ids;
    for (const auto& result : outlook.script().push({outlookScriptEvent(1)}, propsOf)) {
        ids.push_back(result.localId);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-3, 7, INT64_MAX}));
}

TEST(OutlookScriptTest, PushRunsNoScriptWhenNothingNeedsOutlook) {
    FakeOutlook outlook;
    auto occurrence = outlookScriptEvent(5);
    occurrence.parentId = 1;
    auto deletedLocalOnly = outlookScriptEvent(7);
    deletedLocalOnly.deleted = true;
    const auto results = outlook.script().push({occurrence, deletedLocalOnly}, propsOf);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], (PushResult{7, std::nullopt, std::nullopt, true, std::nullopt}));
    // Both results were decided locally, so not even an empty "delete" or "write" was run.
    EXPECT_TRUE(outlook.calls().empty());
}

TEST(OutlookScriptTest, AFailedDeleteFailsThePushBeforeAnyWrite) {
    FakeOutlook outlook;
    outlook.fail("delete", 1,
                 "execution error: Microsoft Outlook got an error: Can't get event id \"X\". (-1728)");
    // A good write answer is ready, so only the failed delete can be the reason that no write
    // happens.
    outlook.answer("write", R"([{"key":"2","id":"N2"}])");
    auto gone = outlookScriptEvent(1);
    gone.deleted = true;
    gone.externalId = "X";
    EXPECT_EQ(outlookScriptErrorOf([&] {
                  outlook.script().push({gone, outlookScriptEvent(2)}, propsOf);
              }).kind(),
              SyncError::Kind::notConfigured);
    // The error leaves push at once: event 2 stays unwritten, and no partial results are returned.
    EXPECT_EQ(outlook.calls(), (std::vector<std::string>{"delete"}));
}

// One bad row spoils the whole answer: in the last shape the readable row for key 1 doesn't save
// it from the null beside it.
TEST(OutlookScriptTest, AMalformedWriteAnswerFailsThePush) {
    // New events would get no Outlook id and be created again at every sync.
    for (const char* shape : {R"({"saved":true})", "[1]", R"([{"key":"1","id":"N1"},null])"}) {
        FakeOutlook outlook;
        outlook.answer("write", shape);
        EXPECT_EQ(outlookScriptErrorOf([&] { outlook.script().push({outlookScriptEvent(1)}, propsOf); }),
                  SyncError::server("Outlook: unexpected answer to \"write\"."))
            << shape;
    }
}

} // namespace
} // namespace harbinet

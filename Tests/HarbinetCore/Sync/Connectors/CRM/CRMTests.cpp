// The CRM helpers read field texts and HTML notes and judge answers exactly
// alike for every connector; one table per helper.
#include "Support/TestTimes.h"
#include "Sync/Connectors/CRM/CRM.h"
#include "Sync/Contract/SyncError.h"

#include <date/date.h>
#include <gtest/gtest.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

using test::utc;

// One row per JSON kind. A missing key, null, an array and an object read as empty text, so a
// caller sees no difference between absent and unusable. Booleans become "1" and "0", and numbers
// are written as plain decimals without an exponent or a needless ".0".
TEST(CRMTextTest, ReadsEveryJsonKindTheWayTheServicesMeanIt) {
    const Json record = Json::parse(R"({
        "missing_is_not_here": 0, "null": null, "array": [1], "object": {"a": 1},
        "string": "abc", "spaced": "  abc  ", "whole": 1800, "negative": -5, "big": 18446744073709551615,
        "wholeFloat": 1800.0, "fraction": 1.5, "negativeFraction": -0.25, "true": true, "false": false,
        "huge": 1e20, "negativeZero": -0.0
    })");
    // The number rows pin the edges: "big" is 2^64 - 1, which a signed integer cannot hold and a
    // double would round up to ...616; "huge" is beyond 64 bits, so it cannot pass through an
    // integer type at all; negative zero must lose its sign.
    const std::pair<const char*, const char*> cases[] = {
        {"missing", ""},        {"null", ""},        {"array", ""},
        {"object", ""},         {"string", "abc"},   {"spaced", "  abc  "},
        {"whole", "1800"},      {"negative", "-5"},  {"big", "18446744073709551615"},
        {"wholeFloat", "1800"}, {"fraction", "1.5"}, {"negativeFraction", "-0.25"},
        {"true", "1"},          {"false", "0"},      {"huge", "100000000000000000000"},
        {"negativeZero", "0"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(CRM::text(record, key), expected) << key;
    }
    // A key looked up in something that is no object gives empty text; "0" is not taken as an
    // index, and the JSON library's type error must not escape.
    EXPECT_EQ(CRM::text(Json::array({"a"}), "0"), "");
    // The form without a key reads the value itself.
    EXPECT_EQ(CRM::text(Json("abc")), "abc");
}

// Statuses 200 to 299 return normally and others throw a SyncError. 401 has a fixed sign-in text
// that ignores the body, while the rest name the service and status and add the body's message
// when one is found.
TEST(CRMCheckTest, PassesSuccessAndTurnsEveryOtherStatusIntoTheUsersText) {
    // Neither this nor the next body is JSON, so none of their text may reach the user, however
    // long it is.
    const std::string thousand = std::string(999, 'x') + "y";
    const std::string cutEuro = std::string(299, 'a') + "\xE2\x82\xAC"; // the euro sign's 3 bytes cut after 1
    // A nullopt in expected means the check returns without throwing. The message is found at the
    // top level, in the first element of an array, or under "data" or "errors"; codes, exception
    // details and stack traces are left out. A full stop is added unless the message already ends
    // a sentence, so "exhausted!" stays as it is. Of 300 characters 200 are kept and an ellipsis
    // follows, again without a full stop. A blank message counts as none.
    const struct {
        int status;
        std::string body;
        std::string service;
        std::optional<SyncError> expected;
    } cases[] = {
        {200, "", "HubSpot", std::nullopt},
        {204, "", "Zoho", std::nullopt},
        {299, "whatever", "Act!", std::nullopt},
        {401, "{\"message\":\"expired\"}", "Zoho",
         SyncError::unauthorized("Zoho sign-in expired. Sign in again.")},
        {403, "Forbidden", "monday.com", SyncError::server("monday.com answered 403.")},
        {400, "[{\"errorCode\":\"MALFORMED_QUERY\"}]", "Salesforce",
         SyncError::server("Salesforce answered 400.")},
        {199, "early", "HubSpot", SyncError::server("HubSpot answered 199.")},
        {300, "", "HubSpot", SyncError::server("HubSpot answered 300.")},
        {304, "", "Zoho", SyncError::server("Zoho answered 304.")},
        {500, thousand, "Act!", SyncError::server("Act! answered 500.")},
        {502, cutEuro, "Act!", SyncError::server("Act! answered 502.")},
        {503, "bad \xFF byte", "HubSpot", SyncError::server("HubSpot answered 503.")},
        {404, "<html><b>Not found</b></html>", "Act!", SyncError::server("Act! answered 404.")},
        // Each service's documented error answer: its message for people, and nothing else.
        {400,
         R"([{"message":"No such column 'Foo' on entity 'Event'.","errorCode":"INVALID_FIELD","fields":[]}])",
         "Salesforce", SyncError::server("Salesforce answered 400: No such column 'Foo' on entity 'Event'.")},
        {400,
         R"({"status":"error","message":"Property values were not valid","correlationId":"a43683b0-5717-4ceb-80b4-104d02915d8c","category":"VALIDATION_ERROR"})",
         "HubSpot", SyncError::server("HubSpot answered 400: Property values were not valid.")},
        {400, R"({"code":"INVALID_TOKEN","details":{},"message":"invalid oauth token","status":"error"})",
         "Zoho", SyncError::server("Zoho answered 400: invalid oauth token.")},
        {400,
         R"({"data":[{"code":"MANDATORY_NOT_FOUND","details":{"api_name":"Subject"},"message":"required field not found","status":"error"}]})",
         "Zoho", SyncError::server("Zoho answered 400: required field not found.")},
        {400, R"({"errors":[{"message":"Field 'boards' doesn't exist on type 'Query'","locations":[]}]})",
         "monday.com",
         SyncError::server("monday.com answered 400: Field 'boards' doesn't exist on type 'Query'.")},
        {429, R"({"error_message":"Complexity budget exhausted!","error_code":"ComplexityException"})",
         "monday.com", SyncError::server("monday.com answered 429: Complexity budget exhausted!")},
        {500,
         R"({"Message":"An error has occurred.","ExceptionMessage":"Object reference not set","StackTrace":"at Act.Web"})",
         "Act!", SyncError::server("Act! answered 500: An error has occurred.")},
        // The message made one safe line: no break, no address, no token, no secret of the request.
        {400,
         R"({"message":"Bad value\r\nfor https://x.example/a?b=1 with ya29.a0AfH6SMBx3k9Lq2pZ8rT4 and first-token"})",
         "HubSpot",
         SyncError::server("HubSpot answered 400: Bad value for [hidden] with [hidden] and [hidden].")},
        {400, R"({"message":")" + std::string(300, 'x') + R"("})", "HubSpot",
         SyncError::server("HubSpot answered 400: " + std::string(200, 'x') + "\u2026")},
        {400, R"({"message":" \n "})", "HubSpot", SyncError::server("HubSpot answered 400.")},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.status = c.status;
        response.body = c.body;
        // Declared inside the loop so that an error from one row cannot be taken for the next
        // row's. Other exception types are not caught here and fail the test.
        std::optional<SyncError> thrown;
        try {
            // "first-token" looks like ordinary words, so it can be hidden only because the
            // redactor is told of it; the address and the long token in the same row are
            // recognised without being registered.
            CRM::check(response, c.service, Redactor().secret("first-token"));
        } catch (const SyncError& error) {
            thrown = error;
        }
        // Comparing the optionals covers both directions: a success status that throws fails, and
        // so does an error status that passes.
        EXPECT_EQ(thrown, c.expected) << c.status << " " << (thrown ? thrown->what() : "passed");
    }
}

// A note without any tag comes back untouched, entities and outer blanks included. One tag is
// enough to switch to the full treatment: line breaks, tag removal, entity decoding, then
// trimming.
TEST(CRMPlainTest, TurnsHtmlNotesIntoPlainText) {
    // The order of steps shows in the rows. Tags go before entities are decoded, or
    // "&lt;script&gt;" would turn into a tag and vanish. Trimming comes last, which removes the
    // newline left by a closing "</p>" and leaves "<br>" alone as empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"  no tags &amp; kept as is  ", "  no tags &amp; kept as is  "},
        {"<p>First</p><p>Second</p>", "First\nSecond"},
        {"one<br>two<br/>three", "one\ntwo\nthree"},
        {"one<br />two<BR>three", "onetwothree"}, // only the three exact line-break forms
        {"<div class=\"x\">Tom &amp; Jerry&nbsp;&lt;3</div>", "Tom & Jerry <3"},
        {"<b>x</b> &amp;lt; y", "x < y"},              // "&amp;" is decoded before "&lt;"
        {"<i>a</i> &lt;script&gt; b", "a <script> b"}, // escaped markup stays text
        {"<i>a</i> &quot;q&quot; it&#39;s", "a \"q\" it's"},
        {"<i>a</i> &eacute; &#233; &#x27;", "a &eacute; &#233; &#x27;"}, // no other entity
        {"a < b <i>and</i> c", "a and c"},                               // a lone "<" runs to the next ">"
        {"<i>x</i> 3 <> 4 and 5 < 6", "x 3 <> 4 and 5 < 6"}, // "<>" is no tag; a "<" without ">" stays
        {"<p>\n\t\xC2\xA0 text \xE2\x80\x83</p>\n", "text"}, // Unicode blanks trimmed at both ends
        {"<p>a\n\n  b</p>", "a\n\n  b"},                     // inner runs stay
        {"<br>", ""},
    };
    for (const auto& [html, expected] : cases) {
        EXPECT_EQ(CRM::plain(html), expected) << html;
    }
}

TEST(CRMPlainTest, LongNoteWithAnOpenTagDoesNotExhaustTheStack) {
    // One tag of a million characters: a matcher that recurses once per character would overflow
    // the stack here. The whole tag must still be dropped, leaving "body".
    const std::string note = "<p " + std::string(1'000'000, 'a') + ">body</p>";
    EXPECT_EQ(CRM::plain(note), "body");
}

} // namespace
} // namespace harbinet

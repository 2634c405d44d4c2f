// Outside text becomes one short line with every secret of the request, and everything that
// looks like a credential or an address, hidden.
#include "Sync/Transport/Redactor.h"

#include <gtest/gtest.h>
#include <string>

namespace harbinet {
namespace {

const std::string H(Redactor::hidden);

TEST(Redactor, MakesOutsideTextOneSafeLine) {
    const struct {
        const char* what;
        std::string text;
        std::string line;
    } cases[] = {
        {"a plain message stays", "No such column 'Foo' on entity 'Event'.",
         "No such column 'Foo' on entity 'Event'."},
        {"line breaks, tabs, a bell, a line separator, a bidi override and a zero-width space",
         "line one\r\n\tline two\a end\u2028next \u202Eevil\u200B.", "line one line two end next evil ."},
        {"white space only", " \r\n\t\u00A0", ""},
        {"invalid UTF-8 repaired", "bad \xFF byte", "bad \uFFFD byte"},
        {"the working mark in the text itself", "a \xEE\x80\x80 b", "a \uFFFD b"},
        {"cut to 200 characters", std::string(300, 'a'), std::string(200, 'a') + "\u2026"},
        {"cut counts what a reader sees as one character", std::string(201, 'e') + "\u0301",
         std::string(200, 'e') + "\u2026"},
        {"credential fields of a form body",
         "invalid_grant: refresh_token=1%2F0Abc-d&client_secret=s3&grant_type=refresh_token",
         "invalid_grant: refresh_token=" + H + "&client_secret=" + H + "&grant_type=refresh_token"},
        {"credential members of a JSON body", R"({"Username": "ann", "Password": "5ebe22", "Session":"S1"})",
         R"({"Username": "ann", "Password": ")" + H + R"(", "Session":")" + H + R"("})"},
        {"a refresh token under the short name a helper's echo gives it",
         R"(helper got refresh=1//0gRtq-x9&user=ann {"Refresh": "r-7"})",
         "helper got refresh=" + H + R"(&user=ann {"Refresh": ")" + H + R"("})"},
        {"a code is hidden as a field, not in prose", "code=4/0AbC and code: 400 and \"code\": \"q\"",
         "code=" + H + " and code: 400 and \"code\": \"" + H + "\""},
        {"an echoed Authorization header, either scheme",
         "Authorization: Bearer ya29.abc Authorization: Basic dXNlcjpwdw== Cookie: sid=1",
         "Authorization: " + H + " Authorization: " + H + " Cookie: " + H},
        {"the credential after Bearer", "use Bearer abc.def-1 here", "use Bearer " + H + " here"},
        {"web, mail and IP addresses",
         "see https://evil.example/x?code=1, mail ann.smith@example.com or 10.0.0.1:8080.",
         "see " + H + ", mail " + H + " or " + H + "."},
        {"an address without a scheme", "(www.example.com/help)", "(" + H + ")"},
        {"long runs that mix letters and digits",
         "digest 5ebe2294ecd0e0f08eab7690d2a6ee69. token ya29.a0AfH6SMBx3k9Lq2pZ8rT4",
         "digest " + H + ". token " + H},
        {"a device id glued to a mail or web address in one word",
         "Device 6F9619FF-8B86-D011-B42D-00C04FC964FF:ann@example.com or "
         "device=6F9619FF-8B86-D011-B42D-00C04FC964FF&next=https://kestrune.example/login refused",
         "Device " + H + ":" + H + " or device=" + H + "&next=" + H + " refused"},
        {"record ids, words and dates stay",
         "00U5g00000AbCdEAAV on 2026-03-15T10:00:00.000Z application/x-www-form-urlencoded",
         "00U5g00000AbCdEAAV on 2026-03-15T10:00:00.000Z application/x-www-form-urlencoded"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Redactor().line(c.text), c.line) << c.what;
    }
}

TEST(Redactor, HidesKnownSecretsInEverySpellingAnEchoGivesThem) {
    const std::string secret = "r/t+1 \"x\"";
    const Redactor redactor = Redactor().secret(secret).secret("pw").secret("");
    const struct {
        const char* what;
        std::string text;
        std::string line;
    } cases[] = {
        {"as it is", "got r/t+1 \"x\" back", "got " + H + " back"},
        {"form-encoded", "got r%2Ft%2B1+%22x%22 back", "got " + H + " back"},
        {"percent-encoded", "got r%2Ft%2B1%20%22x%22 back", "got " + H + " back"},
        {"as a query value", "got r/t%2B1%20%22x%22 back", "got " + H + " back"},
        {"inside a JSON string", R"({"echo": "r/t+1 \"x\""})", R"({"echo": ")" + H + R"("})"},
        {"twice, side by side", secret + secret, H},
        {"a short secret only as a word", "pw is wrong; pwned (pw)", H + " is wrong; pwned (" + H + ")"},
        // Hidden before the text is cut, so the cut can't leave a piece of it.
        {"across the cut", std::string(195, '.') + " " + secret, std::string(195, '.') + " [hid\u2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redactor.line(c.text), c.line) << c.what;
    }
}

TEST(Redactor, KnowsTheSecretsARequestCarried) {
    HttpRequest request;
    request.method = "POST";
    request.url = "https://service.example/token?api_key=k-1&page=2";
    request.headers = {{"Authorization", "Basic YW5uOnB3IGQ="}, // "ann:pw d"
                       {"X-Session-Token", "tk-9"},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "grant_type=authorization_code&code=4%2F0Ab&code_verifier=ver-1&client_secret=cs%20x";
    const Redactor fromForm = Redactor().secretsOf(request);
    const std::string echo =
        "pw d|YW5uOnB3IGQ=|k-1|tk-9|4/0Ab|4%2F0Ab|ver-1|cs x|cs%20x|page|2|authorization_code";
    EXPECT_EQ(fromForm.line(echo), H + "|" + H + "|" + H + "|" + H + "|" + H + "|" + H + "|" + H + "|" + H +
                                       "|" + H + "|page|2|authorization_code");

    request.headers = {{"Authorization", "monday-token"}, {"Content-Type", "application/json"}};
    request.body =
        R"({"Username": "ann", "Password": "hash-1", "Items": [{"token": "t-2"}], "Session": "S9"})";
    EXPECT_EQ(Redactor().secretsOf(request).line("monday-token ann hash-1 t-2 S9"),
              H + " ann " + H + " " + H + " " + H);
}

} // namespace
} // namespace harbinet

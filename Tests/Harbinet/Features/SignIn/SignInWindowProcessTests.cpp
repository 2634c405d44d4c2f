// The one-line outcome the sign-in window process hands back: every outcome survives the trip,
// line breaks in a text cannot forge a second line, and anything else reads as no answer.
#include "Features/SignIn/SignInWindowProcess.h"

#include <gtest/gtest.h>

namespace harbinet {
namespace {

using signInWindowProcess::outcomeLine;
using signInWindowProcess::parseOutcomeLine;

// Sends Caught and Failed values through outcomeLine and parseOutcomeLine and compares what comes
// back, first by the alternative held and then field by field. The parser answers with an
// optional, so a line outside the format gives an empty result instead of an error. Both functions
// have to change together, since the process on each end of the line relies on the same form.
TEST(SignInWindowOutcome, EachOutcomeReadsBackAsWritten) {
    const auto caught = parseOutcomeLine(
        outcomeLine(WebViewSignIn::Caught{"http://127.0.0.1:8765/callback?code=a%20b&state=x"}));
    ASSERT_TRUE(caught && std::holds_alternative<WebViewSignIn::Caught>(*caught));
    EXPECT_EQ(std::get<WebViewSignIn::Caught>(*caught).callback,
              "http://127.0.0.1:8765/callback?code=a%20b&state=x");

    struct Case {
        bool server;
        std::string text;
        std::string readBack;
    };
    // The last case is the one whose readBack differs from its text: the line break becomes a
    // space, so "caught ..." stays inside the failure's text and is not read as an outcome.
    const Case cases[] = {
        {true, "Couldn't load Microsoft sign-in (Connection refused).",
         "Couldn't load Microsoft sign-in (Connection refused)."},
        {false, "Sign-in was cancelled.", "Sign-in was cancelled."},
        {false, "Sign-in timed out.\ncaught http://evil.test/?code=x",
         "Sign-in timed out. caught http://evil.test/?code=x"},
    };
    for (const Case& c : cases) {
        const std::string line = outcomeLine(WebViewSignIn::Failed{c.server, c.text});
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        const auto read = parseOutcomeLine(line);
        ASSERT_TRUE(read && std::holds_alternative<WebViewSignIn::Failed>(*read)) << line;
        EXPECT_EQ(std::get<WebViewSignIn::Failed>(*read).server, c.server);
        EXPECT_EQ(std::get<WebViewSignIn::Failed>(*read).text, c.readBack);
    }
}

TEST(SignInWindowOutcome, AnyOtherLineIsNoAnswer) {
    // A known word with nothing after it is refused too, the words are case-sensitive, and stray
    // library output must not pass for an outcome.
    for (const char* line : {"", "caught ", "failed ", "failed-server ", "CAUGHT http://x", "caught",
                             "garbage", "Qt WebEngine seems to be initialized from a plugin."}) {
        EXPECT_FALSE(parseOutcomeLine(line)) << line;
    }
}

} // namespace
} // namespace harbinet

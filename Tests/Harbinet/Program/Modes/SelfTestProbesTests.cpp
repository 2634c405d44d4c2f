// The service probes against a scripted server on 127.0.0.1 through the real transport.
#include "Program/Modes/SelfTestProbes.h"
#include "Support/MockHttpServer.h"
#include "Sync/Transport/HTTP.h"
#include "Util/UrlEncoding.h"

#include <gtest/gtest.h>
#include <sstream>

namespace harbinet {
namespace {

using test::MockHttpServer;

// Runs the service probes over real HTTP against a scripted local server and checks the verdict
// and detail text they report. The constructor points every service address in the settings at
// that server; a test then scripts the replies, calls run() and looks its results up by check
// name. Replies for a failing case must be registered before answerAllWell(), because the earlier
// rule wins and the later ones only fill in the services left unscripted. The server is declared
// before the settings and the installer name, which take their addresses from it.
struct ProbeFixture {
    ProbeFixture() {
        OAuthEndpoints endpoints;
        endpoints.googleAuthorization = server.url("/google");
        endpoints.microsoftLogin = server.url("/microsoft");
        settings.google = OAuthConfig::google("google-id", "google-secret", endpoints);
        settings.microsoft = OAuthConfig::microsoft("microsoft-id", endpoints);
        settings.kestruneBase = server.url("/kestrune/");
        settings.build = "1001";
        settings.version = "1.0";
        settings.checkinAddress = server.url("/checkin");
        settings.downloadAddress = server.url("/download");
    }
    // Runs the probes and returns the results by name.
    std::map<std::string, SelfTestCheck> run() {
        std::ostringstream out;
        SelfTestReport report(out);
        selfTestProbes::run(report, settings, HTTP::live);
        std::map<std::string, SelfTestCheck> byName;
        for (const SelfTestCheck& check : report.checks()) {
            EXPECT_EQ(check.area, "Services");
            byName[check.name] = check;
        }
        // Counted on the report and not on the map, where two checks with the same name would
        // merge into one.
        EXPECT_EQ(report.checks().size(), 5u);
        return byName;
    }
    // Scripts a reply that passes for each of the five probes. What passes differs: Google and the
    // installer must redirect, while Microsoft and the check-in answer with a plain 200.
    void answerAllWell() {
        server.on("GET", "/google/.*",
                  {302, {{"Location", server.url("/google/consent")}}, "", {}, false, {}});
        server.on("GET", "/microsoft/.*", test::ScriptedReply::text("sign in"));
        // A refused login is the good answer here, since the probe sends a bad password on
        // purpose: it shows that the server is up and judging logins.
        server.on("POST", "/kestrune/login.php", test::ScriptedReply::json(R"({"Result":"1"})"));
        server.on("GET", "/checkin", test::ScriptedReply::text("ok"));
        server.on("GET", "/download",
                  {302, {{"Location", "https://downloads.example/harbinet.tar.gz"}}, "", {}, false, {}});
    }

    MockHttpServer server;
    selfTestProbes::Settings settings;
    // The check name contains the host of the download address, so it is worked out from the
    // server and not written down as a constant.
    const std::string installer = selfTestProbes::installerCheckName(server.url("/download"));
};

TEST(SelfTestProbes, ServicesThatAnswerAsExpectedPassWithTheirDetails) {
    ProbeFixture f;
    f.answerAllWell();
    const auto results = f.run();
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Google accepts the sign-in request", "HTTP 302 \u2192 " + f.server.url("/google/consent")},
        {"Microsoft accepts the sign-in request", "HTTP 200"},
        {"Kestrune server answers login (bad password expected)",
         "server answered: Kestrune didn't accept that email and password."},
        {"Update check-in server answers", "HTTP 200: ok"},
        {f.installer, "HTTP 302 \u2192 https://downloads.example/harbinet.tar.gz"},
    };
    for (const auto& [name, detail] : expected) {
        // Stops the test with the name of the missing check; at() would throw instead.
        ASSERT_TRUE(results.contains(name)) << name;
        EXPECT_TRUE(results.at(name).ok) << name;
        EXPECT_EQ(results.at(name).detail, detail) << name;
    }
    EXPECT_EQ(f.installer, "Installer download is on 127.0.0.1");

    // The Google request: the fixed query, the user agent, and no redirect followed.
    const auto requests = f.server.requests();
    const auto google = std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.path == "/google/o/oauth2/v2/auth"; });
    ASSERT_NE(google, requests.end());
    const auto query = urlEncoding::parseQuery(google->query);
    EXPECT_EQ(urlEncoding::firstValue(query, "client_id"), "google-id");
    EXPECT_EQ(urlEncoding::firstValue(query, "redirect_uri"), "http://127.0.0.1:53123");
    EXPECT_EQ(urlEncoding::firstValue(query, "code_challenge"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    EXPECT_EQ(urlEncoding::firstValue(query, "code_challenge_method"), "S256");
    EXPECT_EQ(urlEncoding::firstValue(query, "state"), "selftest");
    EXPECT_EQ(google->header("User-Agent"), "Mozilla/5.0 (Macintosh) Harbinet-SelfTest");
    // The rule for /google/.* covers the consent address too, so a followed redirect would be
    // answered and would show up among the requests. A count of zero proves that the probe stopped
    // at the 302.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& r) { return r.path == "/google/consent"; }),
              0);
}

TEST(SelfTestProbes, AnswersThatMustFailDoWithTheRightDetail) {
    const std::string long80(100, 'b');
    // One failing reply and what the report must say about it. The cases are built before any
    // fixture exists, so two values are filled in later: the name "installer" stands for the
    // fixture's real check name, and an empty detail for an address on the fixture's server.
    struct Case {
        std::string what;
        std::function<void(ProbeFixture&)> script;
        std::string name;
        std::string detail;
    };
    const std::vector<Case> cases{
        {"google page without redirect",
         [](ProbeFixture& f) { f.server.on("GET", "/google/.*", test::ScriptedReply::text("page")); },
         "Google accepts the sign-in request",
         "HTTP 200, not the redirect to the sign-in page that was expected"},
        {"google redirect naming an error",
         [](ProbeFixture& f) {
             // A 302 alone isn't enough: the error parameter in its address makes the probe fail.
             // The long value after it must not reach the report, which ends at /google/x.
             f.server.on(
                 "GET", "/google/.*",
                 {302,
                  {{"Location", f.server.url("/google/x?error=invalid_client&a=" + std::string(80, 'a'))}},
                  "",
                  {},
                  false,
                  {}});
         },
         "Google accepts the sign-in request", ""},
        // The report keeps the address only: a redirect's query and fragment may carry a code.
        {"google redirect straight back with a code",
         [](ProbeFixture& f) {
             // This is the redirect_uri that the probe itself sends, so Google would be returning
             // at once with no sign-in page. The expected detail stops before the question mark,
             // leaving out the code and the fragment.
             f.server.on("GET", "/google/.*",
                         {302,
                          {{"Location", "http://127.0.0.1:53123/?error=access_denied&code=4/0Ab-CODE#x"}},
                          "",
                          {},
                          false,
                          {}});
         },
         "Google accepts the sign-in request", "HTTP 302 \u2192 http://127.0.0.1:53123/"},
        {"microsoft names two codes: the first of the list wins",
         [](ProbeFixture& f) {
             // The text names 90014 first, yet 50011 is reported: the order of the probe's own
             // list decides, not the position in the page. The reply has status 200, so the code
             // in the body is what fails it.
             f.server.on("GET", "/microsoft/.*", test::ScriptedReply::text("AADSTS90014 then AADSTS50011"));
         },
         "Microsoft accepts the sign-in request", "AADSTS50011"},
        {"kestrune accepts the wrong password",
         [](ProbeFixture& f) {
             // Result 0 with a session means the login succeeded, which must not happen with a bad
             // password.
             f.server.on("POST", "/kestrune/login.php",
                         test::ScriptedReply::json(R"({"Result":"0","Session":"s"})"));
         },
         "Kestrune server answers login (bad password expected)", "unexpectedly logged in"},
        {"check-in answers empty",
         [](ProbeFixture& f) { f.server.on("GET", "/checkin", test::ScriptedReply::text("", 500)); },
         "Update check-in server answers", "HTTP 500"},
        {"installer answers the file itself",
         [](ProbeFixture& f) { f.server.on("GET", "/download", test::ScriptedReply::text("bytes")); },
         "installer", "HTTP 200, not the redirect to the installer that was expected"},
        {"installer redirects to plain http",
         [](ProbeFixture& f) {
             // The same redirect passes with https, so the scheme alone makes the difference.
             f.server.on("GET", "/download",
                         {302, {{"Location", "http://downloads.example/a"}}, "", {}, false, {}});
         },
         "installer", "HTTP 302 \u2192 http://downloads.example/a, not a secure (https) download"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so the rules of one can't answer the requests of the next.
        ProbeFixture f;
        c.script(f);
        f.answerAllWell(); // the rules above come first
        const auto results = f.run();
        const std::string name = c.name == "installer" ? f.installer : c.name;
        ASSERT_TRUE(results.contains(name));
        EXPECT_FALSE(results.at(name).ok);
        // Only the invalid_client case leaves the detail empty; its address is known now that the
        // server exists.
        if (c.detail.empty()) {
            EXPECT_EQ(results.at(name).detail, "HTTP 302 \u2192 " + f.server.url("/google/x"));
        } else {
            EXPECT_EQ(results.at(name).detail, c.detail);
        }
    }
}

TEST(SelfTestProbes, ACheckInAnswerIsCutToEightyCharactersAndNoServerFailsEveryProbe) {
    {
        ProbeFixture f;
        // The body is 81 characters but 82 bytes, as é takes two in UTF-8. A cut after 80 bytes
        // would split the é; a cut after 80 characters keeps it whole and drops only the z.
        f.server.on("GET", "/checkin", test::ScriptedReply::text(std::string(79, 'x') + "éz"));
        f.answerAllWell();
        EXPECT_EQ(f.run().at("Update check-in server answers").detail,
                  "HTTP 200: " + std::string(79, 'x') + "é");
    }
    {
        // The server answered, so the check-in passes; only its product code is not set up.
        ProbeFixture f;
        // An empty body passes with status 200, while the same body with status 500 fails in the
        // table of cases.
        f.server.on("GET", "/checkin", test::ScriptedReply::text(""));
        f.answerAllWell();
        // Taken as a copy, because the map that run() returns is gone at the end of this
        // statement.
        const SelfTestCheck check = f.run().at("Update check-in server answers");
        EXPECT_TRUE(check.ok);
        EXPECT_EQ(check.detail, "HTTP 200, empty (code HBTM not set up on the server yet)");
    }
    ProbeFixture f;
    // Stopped only after the settings hold its addresses, so the probes call a port where nothing
    // listens any more. run() still expects five checks: a failed connection must be reported, not
    // skipped.
    f.server.stop();
    const auto results = f.run();
    for (const auto& [name, check] : results) {
        EXPECT_FALSE(check.ok) << name;
    }
    // No server blamed for what it never heard: each line names the host and the reason.
    const std::string noAnswer = "no answer from 127.0.0.1 (Could not connect to the server.)";
    EXPECT_EQ(results.at("Google accepts the sign-in request").detail, noAnswer);
    EXPECT_EQ(results.at("Microsoft accepts the sign-in request").detail, noAnswer);
    EXPECT_EQ(results.at("Update check-in server answers").detail, noAnswer);
    EXPECT_EQ(results.at(f.installer).detail, noAnswer);
}

} // namespace
} // namespace harbinet

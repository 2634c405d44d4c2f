// The Kestrune request layer: the login request and its refusals, the session's renewal after
// a session error (one new login, one repeat), the body every call carries, statuses other
// than 200, the sign-out, and the refusal to send the password digest without https.
#include "Support/FakeHttpTransport.h"
#include "Sync/Connectors/Kestrune/KestruneSession.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>
#include <memory>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::ScriptedReply;
using namespace std::chrono_literals;

// Returns the error by value so that a test can compare its kind and text. An exception of another
// type is not caught and fails the test through the framework.
template <typename Operation> SyncError kestruneSessionErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const SyncError& e) {
        return e;
    }
    // Records the failure without leaving the function, because the fatal assertions of GoogleTest
    // need a void function. The error returned next only satisfies the return type and matches no
    // expected one.
    ADD_FAILURE() << "no SyncError";
    return SyncError::server("<none>");
}

struct KestruneSessionTest : ::testing::Test {
    // The build "1234" and version "1.0" passed here come back in the login body that the first
    // test checks.
    std::unique_ptr<KestruneSession> session(KestruneAuth credentials,
                                             std::string base = "https://kestrune.test/v1/") {
        return std::make_unique<KestruneSession>(std::move(credentials), std::move(base), "1234", "1.0",
                                                 fake.transport());
    }
    std::unique_ptr<KestruneSession> session() { return session(auth); }

    // Counts all requests in the order sent, logins included, so a call that had to log in first
    // is found at index 1. at() throws if the request was never made.
    Json body(std::size_t i) const { return Json::parse(fake.requests().at(i).body); }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& request : fake.requests()) {
            out.push_back(test::FakeHttpTransport::recorded(request).path);
        }
        return out;
    }

    test::FakeHttpTransport fake;
    // The digest is made once here; the session sends it as it is and never sees the password
    // itself.
    const KestruneAuth auth = KestruneAuth::make("me@example.org", KestruneAuth::md5("pw"), "DEV-1");
};

TEST_F(KestruneSessionTest, LoginSendsCredentialsAndClientAsTheServiceExpects) {
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1","Servertime":"x"})"));
    auto s = session();
    s->login();
    EXPECT_TRUE(s->hasSession());

    ASSERT_EQ(fake.requestCount(), 1u);
    const HttpRequest request = fake.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://kestrune.test/v1/login.php");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.timeout, 20s);
    // The whole body is compared, so an extra or missing field fails too. The application version
    // 1.0 goes out as 1.0.0.
    const Json expected = {{"Username", "me@example.org"},
                           {"Password", "8f455db12bc0344f63fdd22900915534"}, // MD5 of "pw"
                           {"DeviceId", "DEV-1"},
                           {"Build", "1234"},
                           {"Platform", 2},
                           {"Version", "1.0.0"},
                           {"Info", "Sync=Manual;HBTP;PIM=Kestrune"},
                           {"Settings", ""}};
    EXPECT_EQ(body(0), expected);
    // The comparison above cannot tell 2 from 2.0, since nlohmann compares numbers by value, so
    // the type is checked separately.
    EXPECT_TRUE(body(0)["Platform"].is_number_integer()) << "a number, not a text";
}

TEST_F(KestruneSessionTest, LoginOutcomes) {
    // An absent error means the login succeeds. A Result of 1 refuses even when a Session is
    // present, and a Session may be a number. Without a usable Session the message is appended to
    // a fixed text, which leaves a trailing space when there is none. The deeply nested answer has
    // a good Session at its top but is handled like one that is not JSON. A status of 500 fails
    // whatever the body holds.
    const struct {
        const char* name;
        ScriptedReply reply;
        std::optional<SyncError> error;
    } cases[] = {
        {"session", ScriptedReply::json(R"({"Session":"S1"})"), std::nullopt},
        {"numeric session", ScriptedReply::json(R"({"Session":42,"Result":0})"), std::nullopt},
        {"refused", ScriptedReply::json(R"({"Result":"1","Session":"S1"})"),
         SyncError::unauthorized("Kestrune didn't accept that email and password.")},
        {"other server", ScriptedReply::json(R"({"Result":2,"Message":"moved"})"),
         SyncError::server("Kestrune asked to use another server: moved")},
        {"no session", ScriptedReply::json(R"({"Result":"0","Message":"Account locked"})"),
         SyncError::server("Kestrune login failed. Account locked")},
        {"empty session", ScriptedReply::json(R"({"Session":""})"),
         SyncError::server("Kestrune login failed. ")},
        {"not JSON", ScriptedReply::text("<html>"), SyncError::server("Kestrune login failed. ")},
        {"nested too deep",
         ScriptedReply::json(R"({"Session":"S1","x":)" + std::string(300'000, '[') +
                             std::string(300'000, ']') + "}"),
         SyncError::server("Kestrune login failed. ")},
        {"status", ScriptedReply::json(R"({"Session":"S1"})", 500),
         SyncError::server("Kestrune answered 500 to login.php.")},
    };
    for (const auto& c : cases) {
        // A new transport and session per case, so that hasSession() reflects this one reply.
        test::FakeHttpTransport local;
        local.on("POST", "/v1/login.php", c.reply);
        KestruneSession s(auth, "https://kestrune.test/v1/", "1", "1.0", local.transport());
        if (c.error) {
            EXPECT_EQ(kestruneSessionErrorOf([&] { s.login(); }), *c.error) << c.name;
            EXPECT_FALSE(s.hasSession()) << c.name;
        } else {
            EXPECT_NO_THROW(s.login()) << c.name;
            EXPECT_TRUE(s.hasSession()) << c.name;
        }
    }
}

TEST_F(KestruneSessionTest, FailedLoginKeepsTheEarlierSession) {
    // The reply given with once() is used up first, then the one given with on() answers from
    // there on: the first login succeeds and the second is refused.
    fake.once("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Result":"1"})"));
    fake.on("POST", "/v1/getdata.php", ScriptedReply::json("{}"));
    auto s = session();
    s->login();
    EXPECT_THROW(s->login(), SyncError);
    // Requests 0 and 1 are the two logins, so body(2) is this call. It logs in no third time
    // because S1 was kept.
    s->call("getdata.php", Json::object());
    EXPECT_EQ(body(2)["Session"], "S1");
}

TEST_F(KestruneSessionTest, MissingCredentialsSendNothing) {
    // A user name made of blanks counts as missing, just like an empty one, and so does an empty
    // digest.
    for (const auto& credentials :
         {KestruneAuth::make("", "hash", "D"), KestruneAuth::make(" \t", "hash", "D"),
          KestruneAuth::make("me", "", "D")}) {
        auto s = session(credentials);
        EXPECT_EQ(kestruneSessionErrorOf([&] { s->login(); }), SyncError::notSignedIn());
        // A call without a session starts with a login, so it fails with the same error before
        // anything is sent.
        EXPECT_EQ(kestruneSessionErrorOf([&] { s->call("getdata.php", Json::object()); }),
                  SyncError::notSignedIn());
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(KestruneSessionTest, CallLogsInOnceAndSendsCredentialsFieldsAndSession) {
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    fake.on("POST", "/v1/getdata.php", ScriptedReply::json(R"({"Calendar":[]})"));
    auto s = session();
    // No login() comes before this. The first call finds no session and gets one, and the second
    // reuses it, which gives three requests and not four.
    EXPECT_EQ(s->call("getdata.php", {{"Table", "Calendar"}}), (Json{{"Calendar", Json::array()}}));
    s->call("getdata.php", {{"Username", "other@example.org"}, {"Session", "forged"}});

    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/login.php", "/v1/getdata.php", "/v1/getdata.php"}));
    EXPECT_EQ(body(1), (Json{{"Username", "me@example.org"},
                             {"Password", KestruneAuth::md5("pw")},
                             {"Table", "Calendar"},
                             {"Session", "S1"}}));
    // Data calls may take 300 seconds, whereas login and logout are limited to 20.
    EXPECT_EQ(fake.requests()[1].timeout, 300s);
    EXPECT_EQ(body(2)["Username"], "other@example.org") << "a field replaces the stored value";
    EXPECT_EQ(body(2)["Session"], "S1") << "the session is always the connector's own";
}

TEST_F(KestruneSessionTest, SessionErrorMakesExactlyOneLoginAndOneRepeat) {
    fake.once("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S2"})"));
    // The session error arrives with status 200, so it can only be recognised from the content of
    // the answer.
    fake.once("POST", "/v1/getdata.php", ScriptedReply::json(R"({"Error":"Invalid Session"})"));
    fake.on("POST", "/v1/getdata.php", ScriptedReply::json(R"({"Calendar":[{"Id":"1"}]})"));
    auto s = session();
    EXPECT_EQ(s->call("getdata.php", {{"Table", "Calendar"}})["Calendar"].size(), 1u);
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/login.php", "/v1/getdata.php", "/v1/login.php",
                                                 "/v1/getdata.php"}));
    // The repeat has to take the session from the second login while keeping the caller's fields;
    // sending the first body again would repeat S1 and fail again.
    EXPECT_EQ(body(1)["Session"], "S1");
    EXPECT_EQ(body(3)["Session"], "S2");
    EXPECT_EQ(body(3)["Table"], "Calendar");
}

TEST_F(KestruneSessionTest, RepeatedSessionErrorIsHandedBackUnchanged) {
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    // Here the word stands in Message, in capitals, while Error is just "1", and it still counts
    // as a session error. Every upload gets this reply, so repeating without a limit would never
    // end.
    fake.on("POST", "/v1/update.php", ScriptedReply::json(R"({"Error":"1","Message":"SESSION expired"})"));
    auto s = session();
    // The second session error is returned as an ordinary answer, not thrown, so callers have to
    // look at what they get.
    EXPECT_EQ(s->call("update.php", Json::object()), (Json{{"Error", "1"}, {"Message", "SESSION expired"}}));
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/login.php", "/v1/update.php", "/v1/login.php",
                                                 "/v1/update.php"}));
}

TEST_F(KestruneSessionTest, StatusOtherThan200FailsWithThePath) {
    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    fake.on("POST", "/v1/getdata.php", ScriptedReply::text("busy", 503));
    // 204 is a success in HTTP, but the session accepts 200 alone.
    fake.on("POST", "/v1/update.php", ScriptedReply::text("", 204));
    fake.on("POST", "/v1/modified.php", ScriptedReply::json("[1,2]"));
    auto s = session();
    EXPECT_EQ(kestruneSessionErrorOf([&] { s->call("getdata.php", Json::object()); }),
              SyncError::server("Kestrune answered 503 to getdata.php."));
    EXPECT_EQ(kestruneSessionErrorOf([&] { s->call("update.php", Json::object()); }),
              SyncError::server("Kestrune answered 204 to update.php."));
    // post() takes its timeout from the caller. An array is valid JSON but no object, and it comes
    // back as a null Json instead of an error.
    EXPECT_EQ(s->post("modified.php", Json::object(), 20s), Json()) << "an answer that is no object";
}

TEST_F(KestruneSessionTest, SignOutLogsOutOnlyWithASessionAndAlwaysForgetsIt) {
    auto s = session();
    s->signOut();
    EXPECT_EQ(fake.requestCount(), 0u);

    fake.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    // The logout request fails, yet signOut() throws nothing and still drops the session. Signing
    // out therefore works locally even when the service cannot be reached.
    fake.on("POST", "/v1/logout.php", ScriptedReply::failure(TransportError::Code::timedOut));
    s->login();
    s->signOut();
    EXPECT_FALSE(s->hasSession());
    EXPECT_EQ(paths(), (std::vector<std::string>{"/v1/login.php", "/v1/logout.php"}));
    EXPECT_EQ(
        body(1),
        (Json{{"Username", "me@example.org"}, {"Password", KestruneAuth::md5("pw")}, {"Session", "S1"}}));
    EXPECT_EQ(fake.requests()[1].timeout, 20s);
}

TEST_F(KestruneSessionTest, PasswordDigestTravelsOnlyOverHttpsOrToTheLoopbackAddress) {
    // The pattern matches login.php under any path, as the base addresses below differ.
    fake.on("POST", ".*/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    const struct {
        const char* base;
        const char* url; // empty: refused
    } cases[] = {
        {"https://kestrune.test/v1/", "https://kestrune.test/v1/login.php"},
        {"HTTPS://kestrune.test/v1", "HTTPS://kestrune.test/v1/login.php"},
        {"http://127.0.0.1:8080/v1/", "http://127.0.0.1:8080/v1/login.php"},
        {"http://kestrune.test/v1/", ""},
        {"http://localhost:8080/v1/", ""},
        {"http://127.0.0.1.example.com/v1/", ""},
        {"ftp://kestrune.test/v1/", ""},
        {"kestrune.test/v1/", ""},
    };
    for (const auto& c : cases) {
        // All cases share one transport, so a refusal is shown by a count that does not change,
        // not by a count of zero.
        const std::size_t before = fake.requestCount();
        auto s = session(auth, c.base);
        if (*c.url == '\0') {
            EXPECT_EQ(kestruneSessionErrorOf([&] { s->login(); }).kind(), SyncError::Kind::notConfigured)
                << c.base;
            EXPECT_EQ(fake.requestCount(), before) << c.base;
        } else {
            s->login();
            EXPECT_EQ(fake.requests().back().url, c.url);
        }
    }
}

TEST(KestruneSessionVersion, ThreeNumbersFromTheApplicationVersion) {
    const struct {
        const char* text;
        const char* version;
    } cases[] = {{"1.0", "1.0.0"}, {"2.3.4.5", "2.3.4"}, {"7", "7.0.0"}, {"", "0.0.0"}, {"1.2b", "1.2.0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KestruneSession::threeNumberVersion(c.text), c.version) << c.text;
    }
}

} // namespace
} // namespace harbinet

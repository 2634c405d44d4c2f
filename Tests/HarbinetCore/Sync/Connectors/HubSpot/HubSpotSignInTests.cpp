// HubSpot's sign-in through the helper page: the addresses and state it uses, polling until a
// token or an error arrives, the time limit tested before each wait (on an injected clock and
// sleeper that never sleep), what it stores, and that the helper is told to forget the tokens
// only after they are stored.
#include "HubSpotFixture.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/Transport/TransportError.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace harbinet {
namespace {

using Json = nlohmann::json;
using test::FakeHttpTransport;
using test::ScriptedReply;
using namespace std::chrono_literals;

const std::string helper = "https://sync.example.test/admin/hubspot-not-oob.php";
const std::string helperPath = "/admin/hubspot-not-oob.php";

class HubSpotSignInTest : public ::testing::Test {
protected:
    HubSpotSignInTest() {
        session = std::make_shared<OAuthSession>(
            OAuthConfig::hubspot("cid", "secret", "https://r.test", test::hubspotTestEndpoints()), secrets,
            "hs1", sessionFake.transport(), OAuthSession::Options{[this] { return clock; }, {}, {}});
        options.helperPage = helper;
        options.clock = [this] { return clock; };
        options.sleeper = [this](Milliseconds wait) {
            waits.push_back(wait);
            clock += wait;
            return !quitting;
        };
    }

    // Signs in with the default limits unless given others.
    void signIn(Milliseconds timeout = HubSpotConnector::signInTimeout,
                Milliseconds poll = HubSpotConnector::signInPollInterval) {
        HubSpotConnector::signIn(
            *session, helperFake.transport(),
            [this](const std::string& address) {
                opened.push_back(address);
                opensAt = clock;
            },
            timeout, poll, options);
    }

    // The "action" values of the helper requests, in order.
    std::vector<std::string> actions() const {
        std::vector<std::string> list;
        for (const auto& request : helperFake.requests()) {
            const std::string query = FakeHttpTransport::recorded(request).query;
            list.push_back(query.substr(std::string("action=").size(), 3));
        }
        return list;
    }

    bool nothingStored() const { return !session->isSignedIn() && !secrets->get("hs1.refresh"); }

    Instant clock = test::utc(2024, 6, 1, 12);
    std::optional<Instant> opensAt;
    std::vector<Milliseconds> waits;
    bool quitting = false;
    std::vector<std::string> opened;
    FakeHttpTransport helperFake;
    FakeHttpTransport sessionFake;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<OAuthSession> session;
    HubSpotConnector::SignInOptions options;
};

TEST_F(HubSpotSignInTest, PollsPastEverythingButATokenThenStoresItAndClearsTheHelper) {
    for (const auto& reply :
         {ScriptedReply::json("", 202), ScriptedReply::json(""), ScriptedReply::text("no", 404),
          ScriptedReply::text("oops", 500), ScriptedReply::text("<html>"),
          ScriptedReply::json(R"(["access_token"])"), ScriptedReply::json(R"({"state":"x"})"),
          ScriptedReply::json(R"({"access_token":42,"error":7})")}) {
        helperFake.once("GET", helperPath, reply);
    }
    helperFake.once(
        "GET", helperPath,
        ScriptedReply::json(R"({"access_token":"at-9","refresh_token":"rt-9","expires_in":"3600"})"));
    // Only the "del" is left: it must find the tokens stored already.
    std::optional<std::string> refreshWhenCleared;
    helperFake.onRequest("GET", helperPath, [&](const test::RecordedRequest&) {
        refreshWhenCleared = secrets->get("hs1.refresh");
        return ScriptedReply::text("");
    });

    signIn();

    ASSERT_EQ(opened.size(), 1u);
    const std::regex addAddress(
        "https://sync\\.example\\.test/admin/hubspot-not-oob\\.php\\?action=add&state="
        "(qmhub-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(opened[0], match, addAddress)) << opened[0];
    const std::string state = match[1];
    EXPECT_EQ(state.size(), 42u);

    std::vector<std::string> expectedActions(9, "get");
    expectedActions.push_back("del");
    EXPECT_EQ(actions(), expectedActions);
    for (const auto& request : helperFake.requests()) {
        const auto recorded = FakeHttpTransport::recorded(request);
        EXPECT_EQ(recorded.query.substr(recorded.query.find("&state=")), "&state=" + state);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeout, 20s);
        EXPECT_TRUE(request.headers.empty());
        EXPECT_EQ(request.body, "");
    }
    EXPECT_EQ(waits, std::vector<Milliseconds>(9, 2s));

    EXPECT_EQ(refreshWhenCleared, "rt-9");
    EXPECT_EQ(secrets->get("hs1.refresh"), "rt-9");
    EXPECT_EQ(session->validToken(), "at-9");
    EXPECT_EQ(sessionFake.requestCount(), 0u);
}

TEST_F(HubSpotSignInTest, TheLifetimeIsAWholeNumberOfSecondsOrHalfAnHour) {
    const struct {
        const char* answer;
        std::chrono::seconds lifetime;
        std::optional<std::string> refresh;
    } cases[] = {
        {R"({"access_token":"a","refresh_token":"r","expires_in":3600})", 3600s, "r"},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})", 3600s, "r"},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"+7200"})", 7200s, "r"},
        {R"({"access_token":"a","refresh_token":"r","expires_in":1799.5})", 1800s, "r"},
        {R"({"access_token":"a","refresh_token":"r","expires_in":""})", 1800s, "r"},
        {R"({"access_token":"a","refresh_token":"r","expires_in":" 600"})", 1800s, "r"},
        {R"({"access_token":"a","refresh_token":"r"})", 1800s, "r"},
        {R"({"access_token":"a","refresh_token":5,"expires_in":900})", 900s, std::nullopt},
        {R"({"access_token":"a"})", 1800s, std::nullopt},
    };
    for (const auto& c : cases) {
        secrets->set(std::nullopt, "hs1.refresh");
        helperFake.once("GET", helperPath, ScriptedReply::json(c.answer));
        signIn();
        ASSERT_TRUE(opensAt);
        const Instant signedInAt = clock;
        EXPECT_EQ(secrets->get("hs1.refresh"), c.refresh) << c.answer;

        // The token is used until the session's margin before its expiry, and not after.
        clock = signedInAt + c.lifetime - OAuthSession::expiryMargin - 1s;
        EXPECT_EQ(session->validToken(), "a") << c.answer;
        clock = signedInAt + c.lifetime - OAuthSession::expiryMargin;
        EXPECT_ANY_THROW(session->validToken()) << c.answer; // it would have to refresh
    }
    // Every sign-in made a state of its own.
    std::set<std::string> states;
    for (const auto& address : opened) {
        states.insert(address.substr(address.find("state=")));
    }
    EXPECT_EQ(states.size(), opened.size());
}

TEST_F(HubSpotSignInTest, AnErrorAnswerEndsTheSignInWithoutStoringOrClearing) {
    const struct {
        const char* answer;
        const char* text;
    } cases[] = {
        {R"({"error":"access_denied"})", "HubSpot sign-in failed: access_denied"},
        {R"({"error":"access_denied","error_description":"User denied access"})",
         "HubSpot sign-in failed: User denied access"},
        {R"({"error":"access_denied","error_description":7})", "HubSpot sign-in failed: access_denied"},
        {R"({"error":"bad","access_token":"a","refresh_token":"r"})", "HubSpot sign-in failed: bad"},
    };
    for (const auto& c : cases) {
        helperFake.once("GET", helperPath, ScriptedReply::json("", 202));
        helperFake.once("GET", helperPath, ScriptedReply::json(c.answer));
        const std::size_t before = helperFake.requestCount();
        try {
            signIn();
            ADD_FAILURE() << c.answer << ": expected an error";
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::unauthorized) << c.answer;
            EXPECT_EQ(error.errorDescription(), c.text) << c.answer;
        }
        EXPECT_EQ(helperFake.requestCount(), before + 2) << c.answer; // no "del"
        EXPECT_TRUE(nothingStored()) << c.answer;
    }
    EXPECT_THROW(session->validToken(), SyncError);
}

TEST_F(HubSpotSignInTest, TheDeadlineIsTestedBeforeEachWait) {
    helperFake.on("GET", helperPath, ScriptedReply::json("", 202));
    try {
        signIn(10s, 2s);
        FAIL() << "expected a time-out";
    } catch (const SyncError& error) {
        EXPECT_EQ(error.kind(), SyncError::Kind::unauthorized);
        EXPECT_EQ(error.errorDescription(), "HubSpot sign-in timed out.");
    }
    // Tested at 0, 2, 4, 6 and 8 seconds, each followed by a wait and a poll; at 10 it stops.
    EXPECT_EQ(waits, std::vector<Milliseconds>(5, 2s));
    EXPECT_EQ(actions(), std::vector<std::string>(5, "get"));
    EXPECT_EQ(clock - *opensAt, 10s);
    EXPECT_TRUE(nothingStored());
}

TEST_F(HubSpotSignInTest, TheLastPollMayEndAfterTheDeadlineAndStillCounts) {
    helperFake.once("GET", helperPath, ScriptedReply::json("", 202));
    helperFake.once("GET", helperPath, ScriptedReply::json(R"({"access_token":"late"})"));
    signIn(3s, 2s);
    EXPECT_EQ(clock - *opensAt, 4s);
    EXPECT_EQ(session->validToken(), "late");
}

TEST_F(HubSpotSignInTest, NoTimeOpensThePageAndTimesOutWithoutAPoll) {
    EXPECT_THROW(signIn(0s, 2s), SyncError);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(helperFake.requestCount(), 0u);
}

TEST_F(HubSpotSignInTest, ATransportFailureOfAPollEndsTheSignInUnchanged) {
    helperFake.once("GET", helperPath, ScriptedReply::json("", 202));
    helperFake.once("GET", helperPath, ScriptedReply::failure(TransportError::Code::cannotConnect));
    try {
        signIn();
        FAIL() << "expected the transport's error";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.code(), TransportError::Code::cannotConnect);
    }
    EXPECT_EQ(actions(), (std::vector<std::string>{"get", "get"}));
    EXPECT_TRUE(nothingStored());
}

TEST_F(HubSpotSignInTest, AFailingDeleteStillSignsIn) {
    for (const auto& delReply :
         {ScriptedReply::failure(TransportError::Code::timedOut), ScriptedReply::text("gone", 500)}) {
        helperFake.once("GET", helperPath,
                        ScriptedReply::json(R"({"access_token":"a","refresh_token":"r"})"));
        helperFake.once("GET", helperPath, delReply);
        EXPECT_NO_THROW(signIn());
        EXPECT_EQ(secrets->get("hs1.refresh"), "r");
        EXPECT_EQ(actions().back(), "del");
        secrets->set(std::nullopt, "hs1.refresh");
    }
}

TEST_F(HubSpotSignInTest, QuittingDuringAWaitEndsTheSignIn) {
    helperFake.on("GET", helperPath, ScriptedReply::json(R"({"access_token":"a","refresh_token":"r"})"));
    quitting = true;
    EXPECT_THROW(signIn(), SyncStopped);
    EXPECT_EQ(helperFake.requestCount(), 0u);
    EXPECT_TRUE(nothingStored());
}

TEST_F(HubSpotSignInTest, TheHelperPageMustBeHttps) {
    const struct {
        const char* page;
        bool accepted;
    } cases[] = {
        {"https://sync.example.test/admin/hubspot-not-oob.php", true},
        {"http://127.0.0.1:8080/admin/hubspot-not-oob.php", true},
        {"http://[::1]:8080/admin/hubspot-not-oob.php", true},
        {"http://sync.example.test/admin/hubspot-not-oob.php", false},
        {"http://localhost/admin/hubspot-not-oob.php", false},
        {"https://sync.example.test/admin/hubspot-not-oob.php?action=x", false},
        {"https://sync.example.test/admin/hubspot-not-oob.php#top", false},
        {"https://user@sync.example.test/admin/hubspot-not-oob.php", false},
        {"ftp://sync.example.test/admin/hubspot-not-oob.php", false},
        {"", false},
    };
    helperFake.on("GET", helperPath, ScriptedReply::json(R"({"access_token":"a"})"));
    for (const auto& c : cases) {
        opened.clear();
        options.helperPage = c.page;
        if (c.accepted) {
            EXPECT_NO_THROW(signIn()) << c.page;
            ASSERT_EQ(opened.size(), 1u) << c.page;
            EXPECT_EQ(opened[0].rfind(std::string(c.page) + "?action=add&state=qmhub-", 0), 0u) << c.page;
            continue;
        }
        try {
            signIn();
            ADD_FAILURE() << c.page << ": expected a refusal";
        } catch (const SyncError& error) {
            EXPECT_EQ(error.kind(), SyncError::Kind::notConfigured) << c.page;
        }
        EXPECT_TRUE(opened.empty()) << c.page;
    }
}

} // namespace
} // namespace harbinet

// Guards the OAuth session's tokens and authorised requests: refresh on first use and after a
// rejected token, the exact token-endpoint forms, the failure texts, the sign-out on a refused
// refresh token, expiry arithmetic on an injected clock, and the retry rules (a 401 once, 429
// and 503 twice, Retry-After read from the answer) with an injected sleeper that never sleeps.
#include "Secrets/MemorySecretStore.h"
#include "Support/FakeHttpTransport.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/Contract/SyncStopped.h"
#include "Sync/OAuth/OAuthSession.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpTransport;
using test::ScriptedReply;

// Drives an OAuth session against a scripted transport, an in-memory secret store and a clock that
// moves only when a test moves it. A request first needs an access token, which the session gets
// by posting the stored refresh token; the answer then decides whether the request is returned,
// repeated with a new token or repeated after a wait. Tests observe this from outside, through the
// recorded requests, the remaining secrets and the recorded waits. Table tests build a new
// transport, store and session for each case, so no token or count carries over.
const Instant sessionT0 = instantFromMillis(1710496800000LL); // 15 March 2024 10:00 UTC

// Each provider gets its own host, so a recorded URL shows which endpoint was used. The Zoho list
// holds the token hosts that a stored address may select; the Salesforce test sets its own login
// host.
OAuthEndpoints localEndpoints() {
    OAuthEndpoints endpoints;
    endpoints.googleAuthorization = "https://auth.test";
    endpoints.googleToken = "https://token.test";
    endpoints.microsoftLogin = "https://login.test";
    endpoints.hubspotApp = "https://app.test";
    endpoints.hubspotApi = "https://api.test";
    endpoints.zohoAccounts = "https://accounts.test";
    endpoints.zohoAccountsHosts = {"https://accounts.test", "https://accounts.eu.test"};
    return endpoints;
}

// The second argument is pasted in as raw JSON after the token and so must bring its own leading
// comma. With the default, "at-1" becomes {"access_token":"at-1","expires_in":3600}.
ScriptedReply tokenAnswer(const std::string& access, const std::string& more = R"(,"expires_in":3600)") {
    return ScriptedReply::json(R"({"access_token":")" + access + "\"" + more + "}");
}

// Shared state for one session with the key prefix "s1". The clock and sleeper handed out by
// makeSession read and write the fixture's fields, so a session must not outlive the fixture.
class SessionFixture : public ::testing::Test {
protected:
    std::unique_ptr<OAuthSession> makeSession(OAuthConfig config) {
        OAuthSession::Options options;
        // The clock is asked at each call rather than copied, so advance also affects a session
        // that already exists.
        options.clock = [this] {
            std::lock_guard lock(mutex);
            return now;
        };
        // Records the wait before answering, so a wait cut short by a quit is still visible in the
        // list. Returning false tells the session that the application is quitting.
        options.sleeper = [this](Milliseconds wait) {
            std::lock_guard lock(mutex);
            waits.push_back(wait);
            return !quitting;
        };
        return std::make_unique<OAuthSession>(std::move(config), secrets, "s1", fake.transport(), options);
    }

    OAuthConfig google() { return OAuthConfig::google("cid", "secret", localEndpoints()); }

    void advance(std::chrono::seconds by) {
        std::lock_guard lock(mutex);
        now += by;
    }

    // Tells token requests from API requests by method alone. This holds as long as the tests' own
    // API requests are GETs.
    std::vector<HttpRequest> tokenRequests() const {
        std::vector<HttpRequest> result;
        for (const auto& request : fake.requests()) {
            if (request.method == "POST") {
                result.push_back(request);
            }
        }
        return result;
    }

    // Collects the Authorization values in sending order. Token requests carry no such header and
    // leave no entry, so back() is the token of the latest API request.
    std::vector<std::string> bearers() const {
        std::vector<std::string> result;
        for (const auto& request : fake.requests()) {
            if (const auto value = request.header("Authorization")) {
                result.push_back(*value);
            }
        }
        return result;
    }

    // Leaves the method at its default, which the scripted GET replies for "/calendars" rely on.
    static HttpRequest apiRequest() {
        HttpRequest request;
        request.url = "https://api.test/calendars";
        return request;
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeHttpTransport fake;
    std::mutex mutex;
    Instant now = sessionT0;
    std::vector<Milliseconds> waits;
    bool quitting = false;
};

// ---- Refresh and the token endpoint ---------------------------------------------------------

TEST_F(SessionFixture, FirstRequestRefreshesAndARejectedTokenIsRefreshedOnce) {
    // The store takes the value first and the key second. Swapping them would leave the session
    // without a refresh token.
    secrets->set("r1", "s1.refresh");
    // A reply given with once is used up before the standing one given with on, so the first
    // refresh yields at-1 and later ones at-2. The two GET replies work the same way: 401 first,
    // then 200.
    fake.once("POST", "/token", tokenAnswer("at-1"));
    fake.on("POST", "/token", tokenAnswer("at-2"));
    fake.once("GET", "/calendars", ScriptedReply::json("{}", 401));
    fake.on("GET", "/calendars", ScriptedReply::json(R"({"items":[]})"));
    auto session = makeSession(google());

    const HttpResponse response = session->send(apiRequest());

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, R"({"items":[]})");
    const auto requests = fake.requests();
    // The four are the refresh for at-1, the GET refused with 401, the refresh for at-2 and the
    // repeated GET.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].url, "https://token.test/token");
    EXPECT_EQ(requests[0].headers, (HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded"}}));
    EXPECT_EQ(requests[0].timeout, 30'000ms);
    // Form fields are sent sorted by name, which makes the whole body comparable as one string.
    EXPECT_EQ(requests[0].body,
              "client_id=cid&client_secret=secret&grant_type=refresh_token&refresh_token=r1");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer at-1");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[3].header("Authorization"), "Bearer at-2");
    // A second request uses the refreshed token without asking the token endpoint.
    session->send(apiRequest());
    // Still the two refreshes from the first send; the clock has not moved, so at-2 remains valid.
    EXPECT_EQ(tokenRequests().size(), 2u);
    EXPECT_EQ(bearers().back(), "Bearer at-2");
}

// Compares complete bodies, so an added, missing or wrongly encoded field fails. The values show
// the encoding: a slash becomes %2F, a space %20 and a plus sign %2B, because a bare plus would be
// read as a space in a form.
TEST_F(SessionFixture, RefreshFormsFollowTheConfiguration) {
    struct Case {
        const char* name;
        OAuthConfig config;
        std::string body;
    };
    OAuthConfig extraGrant = google();
    // One extra field collides with the refresh's own grant_type and must lose; the other is new
    // and must be sent.
    extraGrant.refreshExtraParams = {{"grant_type", "password"}, {"audience", "a b+c"}};
    const Case cases[] = {
        {"microsoft: scope, no secret", OAuthConfig::microsoft("cid", localEndpoints()),
         "client_id=cid&grant_type=refresh_token&refresh_token=r%2F1&scope=offline_access%20User.Read%"
         "20Calendars."
         "ReadWrite"},
        {"hubspot: redirect_uri added",
         OAuthConfig::hubspot("cid", "sec", "https://hub.test/cb", localEndpoints()),
         "client_id=cid&client_secret=sec&grant_type=refresh_token&redirect_uri=https%3A%2F%2Fhub.test%2Fcb&"
         "refresh_token=r%2F1"},
        {"empty secret is not sent", OAuthConfig::google("cid", "", localEndpoints()),
         "client_id=cid&grant_type=refresh_token&refresh_token=r%2F1"},
        {"extra fields never replace the refresh's own", extraGrant,
         "audience=a%20b%2Bc&client_id=cid&client_secret=secret&grant_type=refresh_token&refresh_token=r%"
         "2F1"},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        // Matches any path, since the providers' token paths differ and only the body is under
        // test here.
        local.on("POST", ".*", tokenAnswer("at"));
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r/1", "s1.refresh");
        OAuthSession session(c.config, store, "s1", local.transport(), {[this] { return now; }, {}, {}});
        EXPECT_EQ(session.validToken(), "at") << c.name;
        ASSERT_EQ(local.requestCount(), 1u) << c.name;
        EXPECT_EQ(local.requests()[0].body, c.body) << c.name;
    }
}

TEST_F(SessionFixture, TokenLifetimeComesFromExpiresInClampedAndWithAMargin) {
    struct Case {
        const char* expiresIn; // the JSON member, or "" for none
        std::int64_t lifetime; // seconds the answer's token lasts
    };
    // A missing, quoted or fractional value falls back to 3600 seconds, while 1800.0 counts as the
    // whole number 1800. Negative values are raised to 0 and huge ones cut to 31,536,000 seconds,
    // which is 365 days.
    const Case cases[] = {
        {"", 3600},
        {R"("expires_in":"900")", 3600},
        {R"("expires_in":1800)", 1800},
        {R"("expires_in":30)", 30},
        {R"("expires_in":-50)", 0},
        {R"("expires_in":99999999999)", 31'536'000},
        {R"("expires_in":1800.0)", 1800},
        {R"("expires_in":1800.5)", 3600},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        // Adds the comma only when there is a member to follow it; an unconditional one would make
        // the answer without expires_in invalid JSON.
        local.on("POST", ".*", tokenAnswer("at", std::string(*c.expiresIn ? "," : "") + c.expiresIn));
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r1", "s1.refresh");
        Instant clock = sessionT0;
        // The clock is captured by reference, so the assignments below move the session's time.
        OAuthSession session(google(), store, "s1", local.transport(), {[&clock] { return clock; }, {}, {}});
        session.validToken();
        // Still good 61 seconds before the expiry; refreshed again at 60 seconds before it.
        if (c.lifetime > 61) {
            // For a lifetime of 1800 this is 1739 seconds after the start, the last whole second
            // at which the token is reused. Shorter lifetimes skip this step, as they have no such
            // moment after the start.
            clock = sessionT0 + std::chrono::seconds{c.lifetime - 61};
            session.validToken();
            EXPECT_EQ(local.requestCount(), 1u) << c.expiresIn;
        }
        // For 1800 this is second 1740, when the margin begins. For lifetimes of 30 and 0 the
        // clock goes back 30 and 60 seconds, and the token is due for refresh even then, so the
        // count reaches 2 in every case.
        clock = sessionT0 + std::chrono::seconds{c.lifetime - 60};
        session.validToken();
        EXPECT_EQ(local.requestCount(), 2u) << c.expiresIn;
    }
}

TEST_F(SessionFixture, AnswerWithoutRefreshTokenKeepsTheStoredOneAndSavedFieldsAreKept) {
    secrets->set("r1", "s1.refresh");
    // The empty refresh_token here must be treated like an absent one. Storing it would overwrite
    // r1 and lose the sign-in.
    fake.once(
        "POST", "/services/oauth2/token",
        ScriptedReply::json(R"({"access_token":"at","instance_url":"https://eu1.test","refresh_token":""})"));
    OAuthEndpoints endpoints = localEndpoints();
    endpoints.salesforceLogin = "https://sf.test";
    auto session = makeSession(OAuthConfig::salesforce("cid", "sec", endpoints));

    EXPECT_EQ(session->validToken(), "at");
    EXPECT_EQ(secrets->get("s1.refresh"), "r1");
    // instance_url is a field the Salesforce configuration keeps from the token answer, stored
    // beside the tokens and read back by name.
    EXPECT_EQ(session->saved("instance_url"), "https://eu1.test");

    fake.once("POST", "/services/oauth2/token",
              ScriptedReply::json(R"({"access_token":"at2","refresh_token":"r2","instance_url":""})"));
    // The first answer gave no lifetime, so its token lasts 3600 seconds. Two hours later it has
    // expired and the next call must refresh.
    advance(2h);
    EXPECT_EQ(session->validToken(), "at2");
    EXPECT_EQ(secrets->get("s1.refresh"), "r2");
    EXPECT_EQ(session->saved("instance_url"), "https://eu1.test"); // an empty field changes nothing
}

// A refusal (RFC 6749 §5.2: 400 or 401, or an "error" code) is told as an expired sign-in; an
// answer that is neither tokens nor a refusal says nothing of the grant and is told as one
// Harbinet could not read. Neither signs the source out.
TEST_F(SessionFixture, FailedRefreshesSayWhatTheProviderAnsweredAndKeepTheSignIn) {
    struct Case {
        ScriptedReply reply;
        SyncError error;
    };
    // The text names the status even when it is 200, because an answer may arrive successfully and
    // still hold no usable token.
    const auto unreadable = [](int status) {
        return SyncError::server("Google sent a sign-in answer Harbinet couldn't read (HTTP " +
                                 std::to_string(status) + ").");
    };
    // The detail in brackets is the description if it is a string, else the error code, else the
    // HTTP status. An error code makes a refusal even with status 200. A token sent with 201 is
    // not accepted, and neither is one beside 300,000 nested arrays, which must end as an ordinary
    // error and not bring down the parser.
    const Case cases[] = {
        {ScriptedReply::json(R"({"error":"invalid_client","error_description":"Client unknown"})", 401),
         SyncError::unauthorized("Sign-in expired. Sign in again. (Client unknown)")},
        {ScriptedReply::json(R"({"error":"temporarily_unavailable","error_description":7})", 400),
         SyncError::unauthorized("Sign-in expired. Sign in again. (temporarily_unavailable)")},
        {ScriptedReply::json(R"({"error":"server_error"})", 200),
         SyncError::unauthorized("Sign-in expired. Sign in again. (server_error)")},
        {ScriptedReply::text("<html>Bad request</html>", 400),
         SyncError::unauthorized("Sign-in expired. Sign in again. (HTTP 400)")},
        {ScriptedReply::text("<html>Bad gateway</html>", 502), unreadable(502)},
        {ScriptedReply::text("<html>Welcome</html>", 200), unreadable(200)},
        {ScriptedReply::json("{}", 200), unreadable(200)},
        {ScriptedReply::json(R"(["access_token"])", 200), unreadable(200)},
        {ScriptedReply::json(R"({"access_token":42})", 200), unreadable(200)},
        {ScriptedReply::json(R"({"access_token":"at"})", 201), unreadable(201)},
        {ScriptedReply::json(R"({"access_token":"at","x":)" + std::string(300'000, '[') +
                                 std::string(300'000, ']') + "}",
                             200),
         unreadable(200)},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        local.on("POST", ".*", c.reply);
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r1", "s1.refresh");
        store->set("Ann", "s1.account");
        OAuthSession session(google(), store, "s1", local.transport(), {[this] { return now; }, {}, {}});
        try {
            session.validToken();
            ADD_FAILURE() << "no failure for " << c.error.what();
        } catch (const SyncError& error) {
            EXPECT_EQ(error, c.error);
        }
        // None of these answers carries invalid_grant, so the refresh token and the account name
        // have to survive for a later attempt.
        EXPECT_TRUE(session.isSignedIn()) << c.error.what();
        EXPECT_EQ(store->get("s1.refresh"), "r1") << c.error.what();
        EXPECT_EQ(session.account(), "Ann") << c.error.what();
    }
}

TEST_F(SessionFixture, ARefusalThatEchoesTheRefreshShowsNoneOfItsSecrets) {
    secrets->set("1//0refresh-Token", "s1.refresh");
    // The provider repeats the form as it came, each value decoded, and the access token it saw.
    fake.onRequest("POST", ".*", [](const test::RecordedRequest& request) {
        return ScriptedReply::json(R"({"error":"invalid_request","error_description":"Got )" + request.body +
                                       R"(\nrefresh 1//0refresh-Token\tsecret tiny-sec"})",
                                   400);
    });
    // HubSpot sends the redirect address with each refresh, so this form has three values to hide:
    // the client secret, the redirect address and the refresh token.
    auto session =
        makeSession(OAuthConfig::hubspot("cid", "tiny-sec", "https://hub.test/cb", localEndpoints()));
    try {
        session->validToken();
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        // Client id and grant type stay readable, while the secret values are replaced both inside
        // the echoed form and where they stand alone after it. The newline and tab from the
        // description come out as single spaces, which keeps the message on one line.
        EXPECT_EQ(error,
                  SyncError::unauthorized(
                      "Sign-in expired. Sign in again. (Got client_id=cid&client_secret=[hidden]&grant_type="
                      "refresh_token&redirect_uri=[hidden]&refresh_token=[hidden] refresh [hidden] secret "
                      "[hidden])"));
    }
    EXPECT_TRUE(session->isSignedIn());
}

TEST_F(SessionFixture, RefusedRefreshTokenSignsTheSourceOut) {
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"s1.refresh", "r1"},
                                                          {"s1.account", "ann@example.org"},
                                                          {"s1.tokenHost", "https://accounts.eu.test"},
                                                          {"s1.api_domain", "https://api.eu.test"},
                                                          {"s1.password", "other field"}}) {
        // The pairs are listed as key and value, but set takes the value first, hence the reversed
        // order.
        secrets->set(value, key);
    }
    // invalid_grant means that the refresh token itself is no longer accepted. Unlike the other
    // refusals, repeating the refresh with it can't succeed, so the session gives up the sign-in.
    fake.on("POST", ".*",
            ScriptedReply::json(R"({"error":"invalid_grant","error_description":"expired"})", 400));
    auto session = makeSession(OAuthConfig::zoho("cid", "sec", {"ZohoCRM.modules.ALL"}, localEndpoints()));

    try {
        session->send(apiRequest());
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::unauthorized("Sign-in expired. Sign in again. (expired)"));
    }
    EXPECT_FALSE(session->isSignedIn());
    // Besides the refresh token these are the account name, the token host and api_domain, a field
    // saved for Zoho. They go key by key: s1.password has the same prefix and stays.
    for (const char* key : {"s1.refresh", "s1.account", "s1.tokenHost", "s1.api_domain"}) {
        EXPECT_EQ(secrets->get(key), std::nullopt) << key;
    }
    EXPECT_EQ(secrets->get("s1.password"), "other field"); // not the session's to remove
    EXPECT_EQ(fake.requestCount(), 1u);                    // the API was never asked
    EXPECT_THROW(session->validToken(), SyncError);        // and now: "Sign in to sync."
}

TEST_F(SessionFixture, WithoutARefreshTokenNothingIsSent) {
    auto session = makeSession(google());
    EXPECT_FALSE(session->isSignedIn());
    try {
        session->send(apiRequest());
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        // Having no refresh token is told as not being signed in, which differs from the expired
        // sign-in reported after a refusal.
        EXPECT_EQ(error, SyncError::notSignedIn());
    }
    EXPECT_EQ(fake.requestCount(), 0u);
    // An empty refresh token still counts as a sign-in.
    secrets->set("", "s1.refresh");
    // The session was made before this secret was set, so the answer comes from the store at the
    // time of the call and not from a value read at construction.
    EXPECT_TRUE(session->isSignedIn());
}

TEST_F(SessionFixture, StoredTokenHostIsUsedOnlyWhenItIsAnAcceptedAddress) {
    struct Case {
        const char* stored;
        const char* url;
    };
    // A stored host is compared as an address, so capital letters and a trailing slash make no
    // difference, but the scheme must match. Anything off the accepted list, or not an address at
    // all, falls back to the configured accounts host without an error.
    const Case cases[] = {
        {"https://accounts.eu.test", "https://accounts.eu.test/oauth/v2/token"},
        {"https://ACCOUNTS.eu.test/", "https://accounts.eu.test/oauth/v2/token"},
        {"http://accounts.eu.test", "https://accounts.test/oauth/v2/token"},
        {"https://evil.test", "https://accounts.test/oauth/v2/token"},
        {"not an address", "https://accounts.test/oauth/v2/token"},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        local.on("POST", ".*", tokenAnswer("at"));
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r1", "s1.refresh");
        store->set(c.stored, "s1.tokenHost");
        OAuthSession session(OAuthConfig::zoho("cid", "sec", {}, localEndpoints()), store, "s1",
                             local.transport(), {[this] { return now; }, {}, {}});
        session.validToken();
        // The full URL is compared because the refresh token travels in this request: it must go
        // to an accepted host only.
        EXPECT_EQ(local.requests().at(0).url, c.url) << c.stored;
    }
}

// ---- Tokens from elsewhere and sign-out -----------------------------------------------------

TEST_F(SessionFixture, StoredTokensAreUsedUntilTheirMarginAndAnEmptyRefreshKeepsTheOldOne) {
    secrets->set("r-old", "s1.refresh");
    fake.on("GET", "/calendars", ScriptedReply::json("{}"));
    fake.on("POST", "/token", tokenAnswer("refreshed"));
    auto session = makeSession(google());

    // With 600 seconds of life and a 60-second margin, the token is good for 540 seconds, so the
    // send below needs no refresh. The empty refresh token leaves r-old in place.
    session->store("handed-over", "", 600);
    EXPECT_EQ(secrets->get("s1.refresh"), "r-old");
    session->send(apiRequest());
    EXPECT_EQ(bearers().back(), "Bearer handed-over");

    // A lifetime of 60 s or less is stretched to 60 s, which is already inside the margin.
    session->store("short", "r-new", 20);
    EXPECT_EQ(secrets->get("s1.refresh"), "r-new");
    // The handed-over token "short" is never used: 60 seconds less the margin leaves nothing, so
    // the session refreshes at once, and the form below shows that it did so with r-new.
    EXPECT_EQ(session->validToken(), "refreshed");
    EXPECT_EQ(tokenRequests().at(0).body,
              "client_id=cid&client_secret=secret&grant_type=refresh_token&refresh_token=r-new");
}

// Signing out covers the stored secrets and also the access token held by the session, and must
// work when there is nothing to remove.
TEST_F(SessionFixture, SignOutForgetsEverythingEvenWhenNeverSignedIn) {
    auto session = makeSession(OAuthConfig::salesforce("cid", "sec", localEndpoints()));
    session->signOut(); // nothing stored: nothing to fail on

    secrets->set("r1", "s1.refresh");
    session->setAccount("Ann");
    secrets->set("https://eu1.test", "s1.instance_url");
    // Passing no refresh token keeps r1, so the session has both kinds of token before it signs
    // out.
    session->store("at", std::nullopt, 3600);
    session->signOut();
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_EQ(session->account(), std::nullopt);
    EXPECT_EQ(session->saved("instance_url"), std::nullopt);
    EXPECT_THROW(session->validToken(), SyncError); // the access token went too
    // Neither signing out nor the failed token call afterwards contacts the provider.
    EXPECT_EQ(fake.requestCount(), 0u);
}

// ---- Retries --------------------------------------------------------------------------------

TEST(RetryWait, ReadsRetryAfterAsSecondsWithinLimits) {
    struct Case {
        std::optional<std::string> value;
        Milliseconds wait;
    };
    // Plain decimal seconds are accepted, with blanks around them, and capped at 60 seconds.
    // Everything else gives the default of 5 seconds: negative numbers, units, dates, an absent
    // header, and also "1e3" and "nan", which a general number parser would take.
    const Case cases[] = {
        {"2", 2'000ms},
        {"1.5", 1'500ms},
        {"0", 0ms},
        {" 7 ", 7'000ms},
        {"60", 60'000ms},
        {"120", 60'000ms},
        {"-3", 5'000ms},
        {"1e3", 5'000ms},
        {"2s", 5'000ms},
        {"", 5'000ms},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 5'000ms},
        {"nan", 5'000ms},
        {std::nullopt, 5'000ms},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.status = 429;
        if (c.value) {
            // The odd capitals check that the header is found whatever its case.
            response.headers = {{"retry-AFTER", *c.value}};
        }
        EXPECT_EQ(OAuthSession::retryWait(response), c.wait) << c.value.value_or("(none)");
    }
}

TEST_F(SessionFixture, AtMostThreeRequestsWithOneTokenRetryAndTwoWaits) {
    struct Case {
        const char* name;
        std::vector<ScriptedReply> answers;
        std::vector<Milliseconds> waits;
        int finalStatus;
        std::size_t tokenRequests;
    };
    const ScriptedReply ok = ScriptedReply::json("{}");
    const ScriptedReply rejected = ScriptedReply::json("{}", 401);
    const ScriptedReply busy = ScriptedReply::json("{}", 503);
    ScriptedReply slowDown = ScriptedReply::json("{}", 429);
    // Asks for 120 seconds, so a recorded wait of 60,000 ms shows that the cap applies inside send
    // as well.
    slowDown.headers.emplace_back("Retry-After", "120");
    // The token retry is open only to the first answer. In "401, then two 503" the 401 costs a
    // second refresh, the first 503 a wait, and the second 503 is the third request and is
    // returned. In "503, 401" the 401 comes after a wait and is returned with no new refresh.
    const Case cases[] = {
        {"plain success", {ok}, {}, 200, 1},
        {"401 twice: the second is returned", {rejected, rejected}, {}, 401, 2},
        {"three 503: two waits, the third returned", {busy, busy, busy}, {5'000ms, 5'000ms}, 503, 1},
        {"429 with a long Retry-After, then success", {slowDown, ok}, {60'000ms}, 200, 1},
        {"a 401 after a 429 is returned", {slowDown, rejected}, {60'000ms}, 401, 1},
        {"401, then two 503", {rejected, busy, busy}, {5'000ms}, 503, 2},
        {"503, 401: no second token retry", {busy, rejected}, {5'000ms}, 401, 1},
    };
    for (const auto& c : cases) {
        FakeHttpTransport local;
        local.on("POST", "/token", tokenAnswer("at"));
        for (const auto& answer : c.answers) {
            local.once("GET", "/calendars", answer);
        }
        // Answers any request beyond the scripted ones. One request too many would then return 418
        // and fail the status check, as well as the count.
        local.on("GET", "/calendars", ScriptedReply::json("unexpected", 418));
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r1", "s1.refresh");
        std::vector<Milliseconds> slept;
        OAuthSession session(google(), store, "s1", local.transport(),
                             {[this] { return now; },
                              [&slept](Milliseconds w) {
                                  slept.push_back(w);
                                  return true;
                              },
                              {}});

        EXPECT_EQ(session.send(apiRequest()).status, c.finalStatus) << c.name;
        EXPECT_EQ(slept, c.waits) << c.name;
        std::size_t apiRequests = 0, tokens = 0;
        for (const auto& request : local.requests()) {
            (request.method == "GET" ? apiRequests : tokens) += 1;
        }
        // Every scripted answer must have been used, so stopping too early fails just as one
        // request too many does.
        EXPECT_EQ(apiRequests, c.answers.size()) << c.name;
        EXPECT_EQ(tokens, c.tokenRequests) << c.name;
    }
}

// Google's "Handle API errors": a 403 whose "error.errors[].reason" is rateLimitExceeded,
// userRateLimitExceeded or quotaExceeded is a usage limit, to be retried with back-off like a
// 429; any other 403 is a refusal and comes back at once. Providers that document no such
// reasons (Microsoft's throttling is a 429) never retry a 403.
TEST_F(SessionFixture, A403IsRetriedOnlyWhenItNamesARateLimitReason) {
    const auto forbidden = [](const std::string& body) { return ScriptedReply::json(body, 403); };
    // Builds a full error body around one reason. The message reads "Rate Limit Exceeded" even for
    // the reason "forbidden", so a session that went by the message would retry that case and
    // fail.
    const auto reason = [&](const std::string& name) {
        return forbidden(
            R"({"error": {"errors": [{"domain": "usageLimits", "reason": ")" + name +
            R"(", "message": "Rate Limit Exceeded"}], "code": 403, "message": "Rate Limit Exceeded"}})");
    };
    // Three requests mean the first and two repeats after waits; one means the 403 came straight
    // back. The "not JSON" body contains the reason's very name, so the reason has to be read from
    // the parsed list and not searched for in the text.
    const struct {
        const char* name;
        bool google;
        ScriptedReply answer;
        std::size_t requests;
    } cases[] = {
        {.name = "rateLimitExceeded", .google = true, .answer = reason("rateLimitExceeded"), .requests = 3},
        {.name = "userRateLimitExceeded",
         .google = true,
         .answer = reason("userRateLimitExceeded"),
         .requests = 3},
        {.name = "quotaExceeded", .google = true, .answer = reason("quotaExceeded"), .requests = 3},
        {.name = "the reason second in the list",
         .google = true,
         .answer =
             forbidden(R"({"error": {"errors": [{"reason": "global"}, {"reason": "rateLimitExceeded"}]}})"),
         .requests = 3},
        {.name = "forbidden", .google = true, .answer = reason("forbidden"), .requests = 1},
        {.name = "no errors list",
         .google = true,
         .answer = forbidden(R"({"error": {"code": 403}})"),
         .requests = 1},
        {.name = "not JSON", .google = true, .answer = forbidden("rateLimitExceeded"), .requests = 1},
        {.name = "a provider without reasons",
         .google = false,
         .answer = reason("rateLimitExceeded"),
         .requests = 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpTransport local;
        local.on("POST", "/token", tokenAnswer("at"));
        // Google and Microsoft use different token paths, so both are scripted and each case uses
        // the one its configuration asks for.
        local.on("POST", "/common/oauth2/v2.0/token", tokenAnswer("at"));
        local.on("GET", "/calendars", c.answer);
        auto store = std::make_shared<MemorySecretStore>();
        store->set("r1", "s1.refresh");
        OAuthSession session(c.google ? google() : OAuthConfig::microsoft("cid", localEndpoints()), store,
                             "s1", local.transport(),
                             {[this] { return now; }, [](Milliseconds) { return true; }, {}});
        const auto response = session.send(apiRequest());
        // The last 403 is returned as a response and not thrown, even after the repeats are used
        // up.
        EXPECT_EQ(response.status, 403);
        // The same judgement is open to callers, and it has to agree with what send did: true for
        // the cases that were repeated, false for the rest.
        EXPECT_EQ(session.asksToSlowDown(response), c.requests > 1);
        std::size_t apiRequests = 0;
        for (const auto& request : local.requests()) {
            apiRequests += request.method == "GET" ? 1 : 0;
        }
        EXPECT_EQ(apiRequests, c.requests);
    }
}

TEST_F(SessionFixture, ARejectedTokenWhoseRefreshFailsReportsTheRefresh) {
    secrets->set("r1", "s1.refresh");
    fake.once("POST", "/token", tokenAnswer("at-1"));
    // The status is 500, but the error code still makes it a refusal. The caller therefore sees
    // the failed refresh and not the API's 401 that led to it.
    fake.on("POST", "/token", ScriptedReply::json(R"({"error":"server_error"})", 500));
    fake.on("GET", "/calendars", ScriptedReply::json("{}", 401));
    auto session = makeSession(google());
    try {
        session->send(apiRequest());
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::unauthorized("Sign-in expired. Sign in again. (server_error)"));
    }
    // server_error says nothing against the refresh token, so the source stays signed in.
    EXPECT_TRUE(session->isSignedIn());
}

TEST_F(SessionFixture, QuitDuringAWaitEndsTheRequestAtOnce) {
    secrets->set("r1", "s1.refresh");
    fake.on("POST", "/token", tokenAnswer("at"));
    fake.on("GET", "/calendars", ScriptedReply::json("{}", 503));
    // Set before sending, so the very first wait reports the quit.
    quitting = true;
    auto session = makeSession(google());
    EXPECT_THROW(session->send(apiRequest()), SyncStopped);
    // The wait was asked for once, with the default length because the 503 carries no Retry-After,
    // and no second one followed.
    EXPECT_EQ(waits, std::vector<Milliseconds>{5'000ms});
    EXPECT_EQ(fake.requestCount(), 2u); // the refresh and one request
}

TEST_F(SessionFixture, TransportFailuresPassThroughAndTheCallersAuthorizationIsReplaced) {
    secrets->set("r1", "s1.refresh");
    // The connection fails during the refresh, before any API request. The caller gets the
    // transport's own error and not a sign-in failure, since the provider has said nothing about
    // the token.
    fake.once("POST", "/token", ScriptedReply::failure(TransportError::Code::cannotConnect));
    fake.on("POST", "/token", tokenAnswer("at"));
    fake.on("GET", "/calendars", ScriptedReply::json("{}"));
    auto session = makeSession(google());
    EXPECT_THROW(session->send(apiRequest()), TransportError);
    // The refresh token is kept, which lets the second send below refresh normally.
    EXPECT_TRUE(session->isSignedIn());

    HttpRequest request = apiRequest();
    // The lower-case name matters: a replacement that compared names exactly would leave the stale
    // value in place and send two Authorization headers.
    request.headers = {{"authorization", "Basic stale"}, {"Accept", "application/json"}};
    session->send(request);
    const auto sent = fake.requests().back();
    // The caller's other headers are kept, and the session's own Authorization comes after them.
    EXPECT_EQ(sent.headers, (HttpHeaders{{"Accept", "application/json"}, {"Authorization", "Bearer at"}}));
}

} // namespace
} // namespace harbinet

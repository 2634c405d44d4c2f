// Guards the interactive sign-in: the authorization URL of each provider, the callback checks
// (an error first, then the state, then the code), the data-centre token host, the exact
// code-exchange forms, and what is and is not stored when a step fails.
#include "Secrets/MemorySecretStore.h"
#include "Support/FakeHttpTransport.h"
#include "Sync/Contract/SyncError.h"
#include "Sync/OAuth/OAuthSession.h"
#include "Sync/OAuth/OAuthSignIn.h"
#include "Sync/OAuth/ParsedUrl.h"
#include "Util/UrlEncoding.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace harbinet {
namespace {

using test::FakeHttpTransport;
using test::ScriptedReply;

// Each endpoint gets its own host, so a URL in an expectation shows by its host alone which
// setting it was built from. The .test domain is reserved and never resolves publicly.
OAuthEndpoints testEndpoints() {
    OAuthEndpoints endpoints;
    endpoints.googleAuthorization = "https://auth.test";
    endpoints.googleToken = "https://token.test";
    endpoints.microsoftLogin = "https://login.test";
    endpoints.hubspotApp = "https://app.test";
    endpoints.hubspotApi = "https://api.test";
    endpoints.salesforceLogin = "https://sf.test";
    endpoints.zohoAccounts = "https://accounts.test";
    // The list of token hosts a Zoho callback may choose from: the default one and one more data
    // centre. The token host and Zoho exchange tests below depend on accounts.eu.test being in it.
    endpoints.zohoAccountsHosts = {"https://accounts.test", "https://accounts.eu.test"};
    endpoints.zohoRedirectPage = "https://web.test";
    return endpoints;
}

// ---- Pure steps -----------------------------------------------------------------------------

TEST(AuthorizationURL, CarriesTheItemsOfEachProviderInOrder) {
    // The name only labels a failed comparison. The redirect is passed separately from the config
    // because a loopback address with its port is known only once a listener runs.
    struct Case {
        const char* name;
        OAuthConfig config;
        const char* redirect;
        std::string url;
    };
    const auto e = testEndpoints();
    const Case cases[] = {
        {"google", OAuthConfig::google("g-id", "g-secret", e), "http://127.0.0.1:5123",
         "https://auth.test/o/oauth2/v2/auth?client_id=g-id&redirect_uri=http://"
         "127.0.0.1:5123&response_type=code&"
         "scope=https://www.googleapis.com/auth/calendar%20https://www.googleapis.com/auth/"
         "userinfo.email&state=S-1_x&"
         "code_challenge=C-2_y&code_challenge_method=S256&access_type=offline&prompt=consent"},
        {"microsoft", OAuthConfig::microsoft("m-id", e), "https://login.test/common/oauth2/nativeclient",
         "https://login.test/common/oauth2/v2.0/authorize?client_id=m-id&"
         "redirect_uri=https://login.test/common/oauth2/nativeclient&response_type=code&"
         "scope=offline_access%20User.Read%20Calendars.ReadWrite&state=S-1_x&code_challenge=C-2_y&"
         "code_challenge_method=S256&prompt=select_account"},
        {"hubspot", OAuthConfig::hubspot("h-id", "h-secret", "https://web.test/hub", e),
         "https://web.test/hub",
         "https://app.test/oauth/authorize?client_id=h-id&redirect_uri=https://web.test/"
         "hub&response_type=code&scope=&"
         "state=S-1_x&code_challenge=C-2_y&code_challenge_method=S256"},
        {"salesforce", OAuthConfig::salesforce("s-id", "s-secret", e),
         "https://sf.test/services/oauth2/success",
         "https://sf.test/services/oauth2/authorize?client_id=s-id&redirect_uri=https://sf.test/services/"
         "oauth2/success&"
         "response_type=code&scope=api%20refresh_token%20offline_access&state=S-1_x&code_challenge=C-2_y&"
         "code_challenge_method=S256&prompt=login%20consent"},
        {"zoho: commas, no PKCE",
         OAuthConfig::zoho("z-id", "z-secret", {"ZohoCRM.modules.ALL", "aaa", "aaa"}, e),
         "https://web.test/zoho/zohouri.php",
         "https://accounts.test/oauth/v2/auth?client_id=z-id&redirect_uri=https://web.test/zoho/zohouri.php&"
         "response_type=code&scope=ZohoCRM.modules.ALL,aaa,aaa&state=S-1_x&access_type=offline&prompt="
         "consent"},
    };
    // The fixed state and challenge use only letters, digits, "-" and "_", so they must appear in
    // the URL unescaped. Zoho is handed the same challenge as the others, yet its URL must leave
    // it out. HubSpot has no scopes here and still gets an empty "scope=" item.
    for (const auto& c : cases) {
        EXPECT_EQ(oauthSignIn::authorizationURL(c.config, c.redirect, "S-1_x", "C-2_y"), c.url) << c.name;
    }
}

// The query and fragment already in authorizeURL are dropped, not merged. Characters that would
// split or alter the query are escaped ("&" to %26, "=" to %3D, "+" to %2B, "#" to %23, "%" to
// %25), while ":", "/" and "@" stay readable. The extra items are given as z, login_hint and come
// out in name order, after the fixed ones.
TEST(AuthorizationURL, ReplacesAnyQueryAndEncodesSeparators) {
    OAuthConfig config = OAuthConfig::google("id&x=1", "", testEndpoints());
    config.authorizeURL = "https://auth.test/authorize?old=1#frag";
    config.scopes = {"a+b", "c#d"};
    config.extraAuthorizeParams = {{"z", "100%"}, {"login_hint", "ann@example.org"}};
    EXPECT_EQ(
        oauthSignIn::authorizationURL(config, "http://127.0.0.1:1", "s", "c"),
        "https://auth.test/authorize?client_id=id%26x%3D1&redirect_uri=http://127.0.0.1:1&response_type=code&"
        "scope=a%2Bb%20c%23d&state=s&code_challenge=c&code_challenge_method=S256&"
        "login_hint=ann@example.org&z=100%25");
}

TEST(Pkce, ChallengeIsS256OfTheVerifierAndRandomTextIsUrlSafe) {
    // RFC 7636, Appendix B.
    EXPECT_EQ(oauthSignIn::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Unpadded Base64 writes 4 characters for 3 bytes, so 48 bytes give 64 and 24 give 32. A
    // single byte has 8 bits, which need two 6-bit characters, hence 2 with no "=" after them.
    for (const auto& [bytes, length] : {std::pair{48u, 64u}, std::pair{24u, 32u}, std::pair{1u, 2u}}) {
        const std::string text = OAuthSession::randomURLSafe(bytes);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos)
            << text;
    }
    // Two draws of 24 bytes are 192 random bits each, so equal results by chance are not a
    // practical concern; equality would mean the source repeats itself.
    EXPECT_NE(OAuthSession::randomURLSafe(24), OAuthSession::randomURLSafe(24));
    // A predictable source whose bytes hit both characters in which the URL-safe alphabet differs.
    // 0xFB 0xFC 0xFD split into the 6-bit values 62, 63, 51 and 61, which are "-", "_", "z" and
    // "9". Returning true reports success; a source that returns false makes a sign-in refuse to
    // start, as a later test checks.
    const OAuthSession::RandomBytes fixed = [](unsigned char* buffer, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            buffer[i] = static_cast<unsigned char>(0xFB + i);
        }
        return true;
    };
    EXPECT_EQ(OAuthSession::randomURLSafe(3, fixed), "-_z9"); // 0xFB 0xFC 0xFD: "+/z9" in standard Base64
}

// The order matters to the user: a provider's refusal is reported as such even when its redirect
// lacks the state or carries another one. Once no error is present, a wrong state and a missing
// code give the same message, so that text doesn't tell which check failed.
TEST(Callback, ErrorComesBeforeStateAndStateBeforeCode) {
    const OAuthConfig config = OAuthConfig::google("id", "", testEndpoints());
    const std::string mismatch = "The sign-in response didn't match this request. Try again.";
    struct Case {
        std::string callback;
        std::string failure; // empty: the callback is good
    };
    // Some rows fix less obvious rules: error_description is preferred to the error code when both
    // are there, an "error" item without a value is not an error, the state is compared
    // case-sensitively (s is not S), items in the fragment don't count, and text that isn't a URL
    // is reported as a mismatch.
    const Case cases[] = {
        {"http://127.0.0.1:1/?code=c1&state=S", ""},
        {"http://127.0.0.1:1/?state=S&code=c%2F1%2B&code=second", ""},
        {"http://127.0.0.1:1/?error=access_denied", "Sign-in failed: access_denied"},
        {"http://127.0.0.1:1/?error=access_denied&state=other", "Sign-in failed: access_denied"},
        // A redirect's query is form-encoded: "+" is a space, "%2B" a plus sign.
        {"http://127.0.0.1:1/?error=x&error_description=The+user%20said+no%2Bthanks&state=S",
         "Sign-in failed: The user said no+thanks"},
        {"http://127.0.0.1:1/?code=c1&error=server_error&state=S", "Sign-in failed: server_error"},
        {"http://127.0.0.1:1/?error&code=c1&state=S", ""},
        {"http://127.0.0.1:1/?state=S", mismatch},
        {"http://127.0.0.1:1/?code=c1&state=other", mismatch},
        {"http://127.0.0.1:1/?code=c1&state=s", mismatch},
        {"http://127.0.0.1:1/?code=c1", mismatch},
        {"http://127.0.0.1:1/#code=c1&state=S", mismatch},
        {"not a url ?code=c1&state=S", mismatch},
    };
    // One loop serves both outcomes. If a bad callback is accepted, the comparison of its failure
    // text with "" fails; if a good one is refused, the catch compares the error with an empty
    // message and fails too.
    for (const auto& c : cases) {
        try {
            const auto result = oauthSignIn::readCallback(config, c.callback, "S");
            EXPECT_EQ(c.failure, "") << c.callback;
            EXPECT_FALSE(result.tokenHost) << c.callback;
            // Just one row has an escaped code. It must be decoded to "c/1+", and since that row
            // also ends in "code=second", it shows that the first of two equal names wins.
            EXPECT_EQ(result.code, c.callback.find("c%2F1%2B") != std::string::npos ? "c/1+" : "c1")
                << c.callback;
        } catch (const SyncError& error) {
            EXPECT_EQ(error, SyncError::unauthorized(c.failure)) << c.callback;
        }
    }
}

// The accepted host later receives the authorization code and the client secret, so a callback may
// only pick from the configured list. Upper case, a trailing slash and the default port 443 are
// normalised away, and the result is in the listed form. A path, query, user name, other port or
// plain http rules the value out, and a listed name that is merely a prefix or appears inside the
// query doesn't match.
TEST(TokenHost, OnlyAListedHttpsAddressIsTaken) {
    const OAuthConfig config = OAuthConfig::zoho("id", "sec", {}, testEndpoints());
    struct Case {
        const char* value;
        std::optional<std::string> accepted;
    };
    const Case cases[] = {
        {"https://accounts.eu.test", "https://accounts.eu.test"},
        {"https://Accounts.EU.test/", "https://accounts.eu.test"},
        {"https://accounts.eu.test:443", "https://accounts.eu.test"},
        {"http://accounts.eu.test", std::nullopt},
        {"https://accounts.eu.test:8443", std::nullopt},
        {"https://accounts.eu.test.evil.test", std::nullopt},
        {"https://evil.test/?x=https://accounts.eu.test", std::nullopt},
        {"https://accounts.eu.test/oauth", std::nullopt},
        {"https://accounts.eu.test?x", std::nullopt},
        {"https://user@accounts.eu.test", std::nullopt},
        {"accounts.eu.test", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oauthSignIn::acceptedTokenHost(config, c.value), c.accepted) << c.value;
    }
}

// ---- The whole sign-in over a scripted browser and token endpoint ---------------------------

// A browser function that "shows" the URL made for `redirect` and answers with the callback
// that `answer` builds from that URL's query items.
struct ScriptedBrowser {
    std::string redirect = "http://127.0.0.1:5123";
    // Must be set before a sign-in reaches the browser, because calling an empty std::function
    // throws std::bad_function_call.
    std::function<std::string(const std::string& state)> answer;
    std::string shownURL;
    int calls = 0;

    // The returned function holds a pointer to this object, so the object must outlive the
    // sign-in. For the same reason it reads redirect and answer at call time, and a test may
    // change them between sign-ins.
    SignInBrowser function() {
        return [this](const OAuthConfig&, const AuthorizationURLMaker& makeURL) {
            ++calls;
            // The session keeps the state and the challenge to itself and puts them into the URL.
            // The script learns the state only by reading it back from there, as a real provider
            // would.
            shownURL = makeURL(redirect);
            const auto query = ParsedUrl::parse(shownURL)->query;
            const auto state = urlEncoding::firstValue(urlEncoding::parseQuery(query), "state").value_or("");
            // The redirect goes back along with the callback because the code exchange has to
            // repeat the very address used in the authorization request.
            return SignInRedirect{answer(state), redirect};
        };
    }
    // Valid only after the browser function has run, since shownURL is empty until then. A missing
    // item and an empty one both give "", which is how the Zoho test checks that no challenge was
    // sent.
    std::string shownItem(const std::string& name) const {
        return urlEncoding::firstValue(urlEncoding::parseQuery(ParsedUrl::parse(shownURL)->query), name)
            .value_or("");
    }
};

// GoogleTest builds a new fixture for each test, so nothing leaks between tests. Within one test,
// all sessions made here share the store and the transport: recorded requests keep counting across
// sign-ins, and a stored token is visible to the next session.
class SignInFixture : public ::testing::Test {
protected:
    // The name "s1" is the prefix of the stored keys, as in "s1.refresh". Without a random
    // argument the session uses its own random source; a test passes one only to make it fail.
    std::unique_ptr<OAuthSession> session(OAuthConfig config, OAuthSession::RandomBytes random = {}) {
        return std::make_unique<OAuthSession>(std::move(config), secrets, "s1", fake.transport(),
                                              OAuthSession::Options{{}, {}, std::move(random)});
    }
    // A callback that passes every check. Its address is fixed, and the Microsoft sign-in below
    // succeeds with it although its redirect is another one: what gets checked is the query, not
    // the address. Being static, it can be called from lambdas that capture nothing.
    static std::string good(const std::string& state, const std::string& more = "") {
        return "http://127.0.0.1:5123/?code=the-code&state=" + state + more;
    }
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    FakeHttpTransport fake;
    ScriptedBrowser browser;
};

TEST_F(SignInFixture, ExchangeFormsCarryTheVerifierOfTheChallengeInFieldOrder) {
    fake.on("POST", ".*",
            ScriptedReply::json(R"({"access_token":"at","refresh_token":"rt","expires_in":3599})"));
    browser.answer = [](const std::string& state) { return good(state); };

    browser.redirect = "https://login.test/common/oauth2/nativeclient";
    session(OAuthConfig::microsoft("m-id", testEndpoints()))->signIn(browser.function());
    const auto microsoft = urlEncoding::parseQuery(fake.requests().at(0).body);
    // The names are collected in the order they were sent, so this checks the order as well as the
    // set. Microsoft's form has no client_secret and repeats the scopes.
    std::vector<std::string> names;
    for (const auto& item : microsoft) {
        names.push_back(item.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"client_id", "code", "code_verifier", "grant_type",
                                               "redirect_uri", "scope"}));
    const std::string verifier = *urlEncoding::firstValue(microsoft, "code_verifier");
    // The lengths show how much randomness went in: 64 characters come from 48 bytes for the
    // verifier, 32 from 24 bytes for the state.
    EXPECT_EQ(verifier.size(), 64u);
    // The provider saw only the challenge in the browser, so hashing the verifier from the form
    // must reproduce it; otherwise a real provider would refuse the exchange.
    EXPECT_EQ(oauthSignIn::pkceChallenge(verifier), browser.shownItem("code_challenge"));
    EXPECT_EQ(browser.shownItem("state").size(), 32u);
    // Form values are escaped more strictly than the authorization URL: ":" and "/" become %3A and
    // %2F here but stay as they are there. The space between scopes is %20 in both.
    EXPECT_EQ(fake.requests().at(0).body, "client_id=m-id&code=the-code&code_verifier=" + verifier +
                                              "&grant_type=authorization_code&redirect_uri=https%3A%2F%"
                                              "2Flogin.test%2Fcommon%2Foauth2%2Fnativeclient"
                                              "&scope=offline_access%20User.Read%20Calendars.ReadWrite");
    EXPECT_EQ(fake.requests().at(0).url, "https://login.test/common/oauth2/v2.0/token");
    EXPECT_EQ(secrets->get("s1.refresh"), "rt");

    // Google: the listener's address goes into the URL and the exchange alike.
    browser.redirect = "http://127.0.0.1:5123";
    session(OAuthConfig::google("g-id", "g-sec", testEndpoints()))->signIn(browser.function());
    EXPECT_EQ(browser.shownItem("redirect_uri"), "http://127.0.0.1:5123");
    // Index 1, because the Microsoft exchange above is still recorded in the shared transport.
    const auto googleBody = fake.requests().at(1).body;
    // The verifier is random, so the body is checked in two parts around it. Google's
    // client_secret sits between client_id and code.
    EXPECT_EQ(googleBody.substr(0, googleBody.find("&code_verifier=")),
              "client_id=g-id&client_secret=g-sec&code=the-code");
    EXPECT_NE(googleBody.find("&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A5123"),
              std::string::npos);
}

// The token host comes from the callback if it is listed there, else from an earlier sign-in, else
// from the config. An unlisted value is ignored without failing the sign-in and never replaces a
// stored host: with accounts.eu.test stored, a callback naming evil.test still exchanges at
// accounts.eu.test and leaves that entry alone.
TEST_F(SignInFixture, ZohoExchangeGoesToTheListedDataCentreAndHasNoVerifier) {
    struct Case {
        const char* accountsServer; // the callback's item, or nullptr
        const char* storedBefore;   // a token host from an earlier sign-in, or nullptr
        const char* exchangeURL;
        std::optional<std::string> storedAfter;
    };
    const Case cases[] = {
        {"https%3A%2F%2Faccounts.eu.test", nullptr, "https://accounts.eu.test/oauth/v2/token",
         "https://accounts.eu.test"},
        {"http%3A%2F%2Faccounts.eu.test", nullptr, "https://accounts.test/oauth/v2/token", std::nullopt},
        {"https%3A%2F%2Fevil.test", nullptr, "https://accounts.test/oauth/v2/token", std::nullopt},
        {"https%3A%2F%2Fevil.test", "https://accounts.eu.test", "https://accounts.eu.test/oauth/v2/token",
         "https://accounts.eu.test"},
        {nullptr, "https://accounts.eu.test", "https://accounts.eu.test/oauth/v2/token",
         "https://accounts.eu.test"},
    };
    for (const auto& c : cases) {
        // Each case needs its own transport and store: the request count must be exactly one, and
        // a token host stored by one case would decide the exchange address of the next. The
        // answer has no refresh token, which doesn't make signIn throw.
        FakeHttpTransport local;
        local.on("POST", ".*",
                 ScriptedReply::json(R"({"access_token":"at","api_domain":"https://www.zohoapis.test"})"));
        auto store = std::make_shared<MemorySecretStore>();
        if (c.storedBefore) {
            // The store takes the value first and the key second.
            store->set(c.storedBefore, "s1.tokenHost");
        }
        ScriptedBrowser zoho;
        zoho.redirect = "https://web.test/zoho/zohouri.php";
        // The item is already percent-encoded in the table, so it is appended as it stands. For
        // nullptr the callback has no accounts-server item at all.
        const std::string more = c.accountsServer ? std::string("&accounts-server=") + c.accountsServer : "";
        zoho.answer = [&](const std::string& state) {
            return zoho.redirect + "?state=" + state + "&code=zc" + more;
        };
        OAuthSession session(OAuthConfig::zoho("z-id", "z-sec", {"ZohoCRM.modules.ALL"}, testEndpoints()),
                             store, "s1", local.transport());
        session.signIn(zoho.function());

        const std::string label = c.accountsServer ? c.accountsServer : "(none)";
        ASSERT_EQ(local.requestCount(), 1u) << label;
        EXPECT_EQ(local.requests()[0].url, c.exchangeURL) << label;
        // Comparing the whole body also proves that no code_verifier is sent, which matches the
        // missing challenge in the URL.
        EXPECT_EQ(local.requests()[0].body,
                  "client_id=z-id&client_secret=z-sec&code=zc&grant_type=authorization_code&"
                  "redirect_uri=https%3A%2F%2Fweb.test%2Fzoho%2Fzohouri.php")
            << label;
        EXPECT_EQ(store->get("s1.tokenHost"), c.storedAfter) << label;
        // The API address is taken from the token answer, not from the accounts server in the
        // callback.
        EXPECT_EQ(session.saved("api_domain"), "https://www.zohoapis.test") << label;
        EXPECT_EQ(zoho.shownItem("code_challenge"), "") << label;
    }
}

// All three failures happen while the callback is read, before any exchange. The transport has no
// scripted reply, and the checks after the loop cover the three sign-ins together because they
// share the fixture's transport and store.
TEST_F(SignInFixture, FailedStepsStoreNothing) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> answer;
        std::string failure;
    };
    const Case cases[] = {
        {"provider error",
         [](const std::string& state) { return "http://127.0.0.1:5123/?error=access_denied&state=" + state; },
         "Sign-in failed: access_denied"},
        {"wrong state", [](const std::string&) { return good("forged"); },
         "The sign-in response didn't match this request. Try again."},
        {"no code", [](const std::string& state) { return "http://127.0.0.1:5123/?state=" + state; },
         "The sign-in response didn't match this request. Try again."},
    };
    for (const auto& c : cases) {
        browser.answer = c.answer;
        try {
            session(OAuthConfig::google("g-id", "g-sec", testEndpoints()))->signIn(browser.function());
            ADD_FAILURE() << c.name;
        } catch (const SyncError& error) {
            EXPECT_EQ(error, SyncError::unauthorized(c.failure)) << c.name;
        }
    }
    EXPECT_EQ(fake.requestCount(), 0u);
    EXPECT_EQ(secrets->get("s1.refresh"), std::nullopt);
}

TEST_F(SignInFixture, RefusalsBeforeTheBrowserAndTheBrowsersOwnFailure) {
    // Passing both the config and the random source lets each refusal have a single cause.
    // browser.answer stays unset on purpose: neither sign-in may get as far as calling it.
    const auto refused = [&](OAuthConfig config, OAuthSession::RandomBytes random,
                             const SyncError& expected) {
        try {
            session(std::move(config), std::move(random))->signIn(browser.function());
            ADD_FAILURE() << expected.what();
        } catch (const SyncError& error) {
            EXPECT_EQ(error, expected);
        }
    };
    refused(OAuthConfig::google("", "g-sec", testEndpoints()), {},
            SyncError::notConfigured("Sign-in isn't set up in this build (no client ID)."));
    refused(
        OAuthConfig::google("g-id", "g-sec", testEndpoints()),
        [](unsigned char*, std::size_t) { return false; },
        SyncError::unauthorized("Sign-in couldn't start: the system's secure random source failed."));
    // Both refusals must come before a window opens, so the user isn't sent to a page whose result
    // couldn't be used.
    EXPECT_EQ(browser.calls, 0);

    // A browser function may fail with an exception of its own. It has to reach the caller of
    // signIn with its text intact, and no exchange may follow.
    const SignInBrowser closed = [](const OAuthConfig&, const AuthorizationURLMaker&) -> SignInRedirect {
        throw std::runtime_error("window closed");
    };
    try {
        session(OAuthConfig::google("g-id", "g-sec", testEndpoints()))->signIn(closed);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "window closed");
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}

TEST_F(SignInFixture, RefusedCodeNeverSignsOutAndAnAnswerWithoutRefreshTokenIsNoSignIn) {
    // Stands for a sign-in that already works. A refused code says nothing about that refresh
    // token, so invalid_grant in a code exchange must not clear it.
    secrets->set("earlier", "s1.refresh");
    // Answers one request only, so that the second sign-in further down gets the reply set up
    // after it.
    fake.once("POST", ".*",
              ScriptedReply::json(R"({"error":"invalid_grant","error_description":"Code used"})", 400));
    browser.answer = [](const std::string& state) { return good(state); };
    auto google = session(OAuthConfig::google("g-id", "g-sec", testEndpoints()));
    try {
        google->signIn(browser.function());
        ADD_FAILURE() << "no failure";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::unauthorized("Sign-in expired. Sign in again. (Code used)"));
    }
    EXPECT_EQ(secrets->get("s1.refresh"), "earlier");

    // Setting nullopt removes the entry. With "earlier" still stored, isSignedIn could be true
    // because of the old token and the last check would prove nothing.
    secrets->set(std::nullopt, "s1.refresh");
    fake.on("POST", ".*", ScriptedReply::json(R"({"access_token":"at"})"));
    // The same session is used again after its failure. An answer with only an access token lets
    // signIn return normally, yet without a refresh token the session doesn't count as signed in.
    google->signIn(browser.function());
    EXPECT_FALSE(google->isSignedIn());
}

// A code exchange answered by something that is neither tokens nor a refusal (a stand-in's
// page, a proxy's greeting) says so, and leaves an earlier sign-in as it was.
TEST_F(SignInFixture, AnUnreadableCodeExchangeSaysSoAndKeepsTheEarlierSignIn) {
    struct Case {
        OAuthConfig config;
        ScriptedReply reply;
        std::string text;
    };
    const auto e = testEndpoints();
    // Four ways to be unreadable: a page that isn't JSON, an object without tokens, JSON that
    // isn't an object, and plain text with an error status. Each one has to name its provider and
    // the HTTP status.
    const Case cases[] = {
        {OAuthConfig::google("g-id", "g-sec", e), ScriptedReply::text("<html>Sign in</html>"),
         "Google sent a sign-in answer Harbinet couldn't read (HTTP 200)."},
        {OAuthConfig::microsoft("m-id", e), ScriptedReply::json("{}"),
         "Microsoft sent a sign-in answer Harbinet couldn't read (HTTP 200)."},
        {OAuthConfig::salesforce("s-id", "s-sec", e), ScriptedReply::json("[]"),
         "Salesforce sent a sign-in answer Harbinet couldn't read (HTTP 200)."},
        {OAuthConfig::zoho("z-id", "z-sec", {"ZohoCRM.modules.ALL"}, e),
         ScriptedReply::text("Service Unavailable", 503),
         "Zoho CRM sent a sign-in answer Harbinet couldn't read (HTTP 503)."},
    };
    browser.answer = [](const std::string& state) { return good(state); };
    for (const auto& c : cases) {
        // Set again in every round, so that a loss in one case can't show up as a failure of the
        // next.
        secrets->set("earlier", "s1.refresh");
        fake.once("POST", ".*", c.reply);
        try {
            session(c.config)->signIn(browser.function());
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const SyncError& error) {
            // The kind of error matters too: this is a server error, not the unauthorized error
            // that a refused code gives.
            EXPECT_EQ(error, SyncError::server(c.text));
        }
        EXPECT_EQ(secrets->get("s1.refresh"), "earlier") << c.text;
    }
}

// Error texts from a provider end up in front of the user, and a provider may repeat what it was
// sent. The message must then contain neither the state, the code, the client secret nor the
// verifier, whether the echo comes in the redirect or from the token endpoint.
TEST_F(SignInFixture, AnEchoingProviderNeverShowsWhatOnlyThisSignInKnows) {
    struct Case {
        const char* name;
        OAuthConfig config;
        std::string redirect;
        bool echoAtTokenEndpoint; // else in the redirect's error_description
    };
    const auto e = testEndpoints();
    const Case cases[] = {
        {"google, redirect", OAuthConfig::google("g-id", "g-sec-1", e), "http://127.0.0.1:5123", false},
        {"google, token endpoint", OAuthConfig::google("g-id", "g-sec-1", e), "http://127.0.0.1:5123", true},
        {"microsoft", OAuthConfig::microsoft("m-id", e), "https://login.test/common/oauth2/nativeclient",
         true},
        {"salesforce", OAuthConfig::salesforce("s-id", "s-sec-1", e),
         "https://sf.test/services/oauth2/success", true},
        {"zoho", OAuthConfig::zoho("z-id", "z-sec-1", {"ZohoCRM.modules.ALL"}, e),
         "https://web.test/zoho/zohouri.php", true},
        {"hubspot", OAuthConfig::hubspot("h-id", "h-sec-1", "https://web.test/hub", e),
         "https://web.test/hub", true},
    };
    const std::string code = "4/0AbCode-x";
    for (const auto& c : cases) {
        FakeHttpTransport local;
        // The token endpoint repeats the form it got, as it came and decoded.
        local.onRequest("POST", ".*", [](const test::RecordedRequest& request) {
            // The echo holds each value twice, decoded and as sent. The code, for example, comes
            // back as 4/0AbCode-x and as 4%2F0AbCode-x, so removing just one spelling would leave
            // the other visible.
            std::string decoded;
            for (const auto& item : urlEncoding::parseQuery(request.body)) {
                decoded += item.name + " " + item.value.value_or("") + ", ";
            }
            return ScriptedReply::json(
                nlohmann::json{{"error", "invalid_grant"}, {"error_description", decoded + request.body}}
                    .dump(),
                400);
        });
        ScriptedBrowser provider;
        provider.redirect = c.redirect;
        provider.answer = [&](const std::string& state) {
            const std::string said =
                "state " + state + " code " + code + " secret " + c.config.clientSecret.value_or("none");
            // The callback has a valid state and code in every case. With the error added, the
            // sign-in stops at the callback, since an error is looked at first; without it, the
            // code goes on to the token endpoint, which does the echoing.
            return c.redirect + "?state=" + state + "&code=" + urlEncoding::formValue(code) +
                   (c.echoAtTokenEndpoint
                        ? ""
                        : "&error=invalid_request&error_description=" + urlEncoding::formValue(said));
        };
        OAuthSession session(c.config, secrets, "s1", local.transport());
        std::string text;
        try {
            session.signIn(provider.function());
            ADD_FAILURE() << c.name;
        } catch (const SyncError& error) {
            text = error.what();
        }
        std::vector<std::string> known{provider.shownItem("state"), code, urlEncoding::formValue(code),
                                       c.config.clientSecret.value_or("")};
        // The verifier never appears in the browser, so it can be learned only from the recorded
        // form, and only if an exchange took place.
        if (!local.requests().empty()) {
            known.push_back(
                urlEncoding::firstValue(urlEncoding::parseQuery(local.requests()[0].body), "code_verifier")
                    .value_or(""));
        }
        // Microsoft has no client secret here and Zoho sends no verifier, so both leave an empty
        // entry. Every string contains the empty one at position 0, and the search below would
        // report it as shown.
        std::erase(known, "");
        EXPECT_EQ(local.requestCount(), c.echoAtTokenEndpoint ? 1u : 0u) << c.name;
        // The message also has to stay on one line, whatever the provider's description contains.
        EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
        for (const auto& secret : known) {
            EXPECT_EQ(text.find(secret), std::string::npos) << c.name << " shows " << secret << ": " << text;
        }
        EXPECT_EQ(secrets->get("s1.refresh"), std::nullopt) << c.name;
    }
}

// The answer and the callback between them offer a refresh token, an access token, an API address
// and a listed data centre. When the store refuses to write, the sign-in must fail as a whole
// rather than go on with what is held in memory.
TEST_F(SignInFixture, AKeyringThatRefusesTheTokensFailsTheSignInAndKeepsNothing) {
    fake.on("POST", ".*",
            ScriptedReply::json(
                R"({"access_token":"at","refresh_token":"rt","api_domain":"https://www.zohoapis.test"})"));
    browser.redirect = "https://web.test/zoho/zohouri.php";
    browser.answer = [&](const std::string& state) {
        return browser.redirect + "?state=" + state +
               "&code=zc&accounts-server=https%3A%2F%2Faccounts.eu.test";
    };
    // Only writing is refused, and it is switched on before signIn so that the first attempt to
    // save already fails.
    secrets->refuseWrites(true);
    auto zoho = session(OAuthConfig::zoho("z-id", "z-sec", {"ZohoCRM.modules.ALL"}, testEndpoints()));
    try {
        zoho->signIn(browser.function());
        ADD_FAILURE() << "signed in without a keyring";
    } catch (const SyncError& error) {
        EXPECT_EQ(error, SyncError::keyringUnavailable());
    }
    // Writing works again from here, so the checks below show what the failed sign-in left behind
    // in the session and the store, not the effect of a store that is still refusing.
    secrets->refuseWrites(false);
    EXPECT_FALSE(zoho->isSignedIn());
    EXPECT_EQ(zoho->saved("api_domain"), std::nullopt);
    EXPECT_THROW(zoho->validToken(), SyncError); // no access token kept in memory either
}

} // namespace
} // namespace harbinet

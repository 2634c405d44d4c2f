// Signing sources in and out from their pane: the credential kinds against mock services on
// 127.0.0.1, an OAuth sign-in through a stand-in browser, every kind on a desktop without a
// keyring and against a service that echoes its secrets, the sign-out with and without unsent
// edits, and sign-ins that end after their pane closed or their source was removed.
#include "AccountsFixture.h"
#include "App/Model/ModelServices.h"
#include "App/Model/SignInWork.h"
#include "App/Model/SourceOperations.h"
#include "Features/Accounts/AccountTexts.h"
#include "Program/ModelLifecycle.h"
#include "Secrets/SecretKeys.h"
#include "Support/FakeConnector.h"
#include "Support/MockAuthorizationServer.h"
#include "Support/MockHttpServer.h"
#include "Sync/Connectors/Kestrune/KestruneAuth.h"
#include "Sync/Engine/SyncError.h"
#include "Sync/OAuth/LoopbackSignIn.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>

namespace harbinet {
namespace {

using test::AccountsFixture;
using test::MockHttpServer;
using test::ScriptedReply;

std::optional<std::string> secret(AccountsFixture& t, const Source& source, std::string_view field) {
    return t.models.secrets->get(secretKeys::key(source.id, field));
}

QString shownAccount(AccountsFixture& t) {
    auto* label = t.find<QLabel>("account");
    return label ? label->text() : QString();
}

// A provider page that signs the user in at once: the redirect carries a code and the state of
// the authorization URL it was shown, as the provider's own redirect would.
SignInRedirect approvingBrowser(const OAuthConfig& config, const AuthorizationURLMaker& makeURL) {
    const std::string url = makeURL(config.redirectURI);
    const auto at = url.find("state=");
    const std::string state = url.substr(at + 6, url.find('&', at) - at - 6);
    return {config.redirectURI + "?code=the-code&state=" + state, config.redirectURI};
}

CalendarEvent storedEvent(AccountsFixture& t, const Source& source, const std::string& subject, bool dirty) {
    CalendarEvent event;
    event.sourceId = source.id;
    event.subject = subject;
    event.start = DayKey::from(2024, 3, 21).noonUTC();
    event.end = event.start + std::chrono::hours(1);
    event.externalId = subject;
    event.dirty = dirty;
    return t.store().save(event);
}

// ---- Credential sources ----------------------------------------------------------------------

TEST(AccountSignIn, KestruneSignsInWithTheTrimmedEmailAndKeepsOnlyTheDigest) {
    MockHttpServer kestrune;
    kestrune.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    AccountsFixture t;
    t.configure("HBT_ENDPOINT_KESTRUNE = " + kestrune.url("/v1/") + "\n");
    const Source source = t.add(SourceKind::kestrune);

    t.type("email", QStringLiteral("  ann@example.com\t"));
    EXPECT_FALSE(t.action()->isEnabled()); // no password yet
    t.type("password", QStringLiteral("p\u00E4ss word"));
    EXPECT_EQ(t.find<QLineEdit>("password")->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), std::nullopt);
    EXPECT_GE(kestrune.requestCount(), 1u);
    EXPECT_EQ(t.store().source(source.id)->account, "ann@example.com");
    EXPECT_EQ(secret(t, source, "user"), "ann@example.com");
    EXPECT_EQ(secret(t, source, "hash"), KestruneAuth::md5("p\u00E4ss word"));
    EXPECT_FALSE(secret(t, source, "password"));
    EXPECT_TRUE(t.models.secrets->get(std::string(secretKeys::kestruneDeviceId)));
    // The pane now shows the account with "Sign Out"; the engine has the source's connector.
    EXPECT_EQ(shownAccount(t), QStringLiteral("ann@example.com"));
    EXPECT_NE(t.find<QPushButton>("signOut"), nullptr);
    EXPECT_TRUE(t.model().services().engine().connector(source.id));
}

TEST(AccountSignIn, ARefusedKestruneLogInKeepsTheUserNameAndForgetsTheDigest) {
    MockHttpServer kestrune;
    kestrune.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Result":"1"})"));
    AccountsFixture t;
    t.configure("HBT_ENDPOINT_KESTRUNE = " + kestrune.url("/v1/") + "\n");
    const Source source = t.add(SourceKind::kestrune);
    t.type("email", QStringLiteral("ann@example.com"));
    t.type("password", QStringLiteral("wrong"));
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), QStringLiteral("Kestrune didn't accept that email and password."));
    EXPECT_FALSE(t.pane().busy());
    EXPECT_EQ(secret(t, source, "user"), "ann@example.com");
    EXPECT_FALSE(secret(t, source, "hash"));
    EXPECT_TRUE(t.store().source(source.id)->account.empty());
    EXPECT_FALSE(t.model().services().engine().connector(source.id));
    // The form again, with the e-mail kept and the password field empty.
    EXPECT_EQ(t.find<QLineEdit>("email")->text(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(t.find<QLineEdit>("password")->text().isEmpty());
    EXPECT_FALSE(t.action()->isEnabled());
}

TEST(AccountSignIn, BlankFieldsKeepSignInOffAndStoreNothing) {
    struct Case {
        SourceKind kind;
        SourcePane::Fields fields;
        bool canStart;
    };
    const QString blank = QStringLiteral(" \t ");
    // Every field named: a designated list that leaves one out is refused by the build.
    const auto fields = [](QString email, QString password, QString actURL, QString actDB) {
        return SourcePane::Fields{.email = email, .password = password, .actURL = actURL, .actDB = actDB};
    };
    const Case cases[] = {
        {SourceKind::kestrune, fields(blank, "pw", "", ""), false},
        {SourceKind::kestrune, fields("ann@example.com", "", "", ""), false},
        {SourceKind::kestrune, fields(" ann@example.com ", " ", "", ""), true}, // spaces are a password
        {SourceKind::monday, fields("", QStringLiteral(" \n"), "", ""), false},
        {SourceKind::actCloud, fields("ann", "", blank, "db"), false},
        {SourceKind::actCloud, fields(blank, "", "https://act.example", "db"), false},
        {SourceKind::actCloud, fields("ann", "", "https://act.example", "db"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourcePane::canStart(c.kind, c.fields, false), c.canStart)
            << sourceKind::rawValue(c.kind) << " " << c.fields.email.toStdString();
    }
    // The work refuses a blank e-mail too, before anything reaches the keyring.
    AccountsFixture t;
    const Source source = t.add(SourceKind::kestrune);
    t.type("email", QStringLiteral("   "));
    t.type("password", QStringLiteral("pw"));
    EXPECT_FALSE(t.action()->isEnabled());
    SignInServices services{&t.model().services().connectorFactory(), t.models.secrets, {}, {}};
    EXPECT_THROW(signInWork::kestrune(services, source, "   ", "pw"), SyncError);
    EXPECT_FALSE(secret(t, source, "user"));
    EXPECT_FALSE(secret(t, source, "hash"));
}

TEST(AccountSignIn, ActsUserNameFieldHoldsWhatWasTypedNotTheAccountText) {
    MockHttpServer act;
    act.on("GET", "/act.web.api/authorize", ScriptedReply::text("\"bearer\""));
    AccountsFixture t;
    Source source = t.add(SourceKind::actCloud);
    t.type("actURL", QString::fromStdString(act.url("/act.web.api/")));
    t.type("actDB", QStringLiteral("ActDB"));
    t.type("email", QStringLiteral("actuser"));
    t.type("password", QStringLiteral("pw"));
    ASSERT_TRUE(t.signIn());
    ASSERT_EQ(t.store().source(source.id)->account, "actuser \u00B7 ActDB");

    // A new pane over the signed-in source, then Sign Out: the form holds what was typed (the
    // user name, not the account text), and the password no more.
    t.tab->select(std::string("local"));
    t.tab->select(source.id);
    t.find<QPushButton>("signOut")->click();
    ASSERT_TRUE(t.pumpUntil([&] { return t.find<QLineEdit>("email") != nullptr; }));
    EXPECT_EQ(t.find<QLineEdit>("email")->text(), "actuser");
    EXPECT_EQ(t.find<QLineEdit>("actDB")->text(), "ActDB");
    EXPECT_TRUE(t.find<QLineEdit>("password")->text().isEmpty());

    // As after a restart: a new tab over the signed-out source fills the fields from the
    // keyring, each as wide as the pane.
    ASSERT_TRUE(t.pumpUntil([&] { return secret(t, source, "user") == std::optional<std::string>("actuser"); }));
    EXPECT_EQ(secret(t, source, "password"), std::nullopt);
    t.tab = std::make_unique<AccountsTab>(t.context);
    t.tab->resize(660, 520);
    t.tab->select(source.id);
    t.tab->show();
    QApplication::processEvents();
    EXPECT_EQ(t.find<QLineEdit>("actURL")->text(), QString::fromStdString(act.url("/act.web.api/")));
    EXPECT_EQ(t.find<QLineEdit>("email")->text(), "actuser");
    EXPECT_GT(t.find<QLineEdit>("actURL")->width(), 300);
}

TEST(AccountSignIn, MondayStoresTheTrimmedTokenOnlyAfterTheBoardsWereListed) {
    const char* boards = R"({"data": {"boards": [
        {"id": "1", "name": "A", "columns": [{"title": "Start Time", "type": "date"}]},
        {"id": "2", "name": "B", "columns": [{"title": "Start Time", "type": "date"}]},
        {"id": "3", "name": "C", "columns": [{"title": "Start Time", "type": "date"}]}]}})";
    MockHttpServer monday;
    monday.once("POST", "/v2", ScriptedReply::json(R"({"errors": [{"message": "Not Authenticated"}]})", 401));
    monday.on("POST", "/v2", ScriptedReply::json(boards));
    AccountsFixture t;
    t.configure("HBT_ENDPOINT_MONDAY = " + monday.url("/v2") + "\n");
    const Source source = t.add(SourceKind::monday);

    t.type("password", QStringLiteral("bad"));
    ASSERT_TRUE(t.signIn());
    // Refused at the first try: nothing had expired.
    EXPECT_EQ(t.pane().message(), QStringLiteral("monday.com didn't accept that API token."));
    EXPECT_FALSE(secret(t, source, "token"));
    EXPECT_EQ(t.find<QLineEdit>("password")->text(), QStringLiteral("bad")); // kept after a failure

    t.type("password", QStringLiteral(" tok-123\n"));
    ASSERT_TRUE(t.signIn());
    EXPECT_EQ(t.pane().message(), std::nullopt);
    // The failed try, the listing; the sync the sign-in starts may have asked already too.
    const auto requests = monday.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("Authorization"), "tok-123");
    EXPECT_EQ(secret(t, source, "token"), "tok-123");
    EXPECT_EQ(t.store().source(source.id)->account, "3 calendar boards");
    EXPECT_EQ(t.find<QLabel>("account")->text(), QStringLiteral("3 calendar boards"));
}

TEST(AccountSignIn, ActStoresItsFourFieldsAsTyped) {
    MockHttpServer act;
    act.on("GET", "/act.web.api/authorize", ScriptedReply::text("\"bearer\""));
    AccountsFixture t;
    const Source source = t.add(SourceKind::actCloud);
    const QString url = QString::fromStdString(act.url("/act.web.api/"));
    t.type("actURL", url);
    t.type("actDB", QStringLiteral(" Sales DB"));
    t.type("email", QStringLiteral("ann "));
    // An empty password does not hold the button back: Act! decides.
    EXPECT_TRUE(t.action()->isEnabled());
    t.type("password", QStringLiteral("pw"));
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), std::nullopt);
    EXPECT_EQ(secret(t, source, "actUrl"), url.toStdString());
    EXPECT_EQ(secret(t, source, "actDb"), " Sales DB");
    EXPECT_EQ(secret(t, source, "user"), "ann ");
    EXPECT_EQ(secret(t, source, "password"), "pw");
    EXPECT_EQ(t.store().source(source.id)->account, "ann  \u00B7  Sales DB");
}

TEST(AccountSignIn, OutlookAndAppleCalendarSayInOneLineWhyTheyCannotWorkHere) {
    AccountsFixture t;
    for (SourceKind kind : {SourceKind::outlookMac, SourceKind::eventKit}) {
        Source source = t.add(kind);
        // What the sync of such a source stores gives the other system's steps.
        source.lastError =
            "Allow Harbinet to use your calendars in System Settings \u2192 Privacy & Security.";
        t.store().saveSource(source);
        t.model().sources().reload();
        EXPECT_EQ(t.action(), nullptr); // no check, no access request, no settings to open
        QStringList shown;
        for (auto* label : t.pane().findChildren<QLabel*>()) {
            if (label->isVisibleTo(&t.pane()) && !label->text().isEmpty()) {
                shown << label->text();
            }
        }
        const auto reason = *accountTexts::unavailableHere(kind);
        const QString why = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
        EXPECT_EQ(shown.filter(why).size(), 1) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.filter(QStringLiteral("System Settings")).isEmpty())
            << shown.join(" | ").toStdString();
    }
}

// ---- OAuth sources ---------------------------------------------------------------------------

// A Google sign-in in the browser against the stand-in provider, proved by the calendar list.
struct GoogleSignIn : ::testing::Test {
    GoogleSignIn() {
        const std::string base = provider.server().baseUrl();
        t.configure(
            "HBTGoogleClientID = id\nHBTGoogleClientSecret = s\nHBT_ENDPOINT_GOOGLE_AUTHORIZATION = " + base +
            "\nHBT_ENDPOINT_GOOGLE_TOKEN = " + base + "\nHBT_ENDPOINT_GOOGLE_API = " + base +
            "/calendar/v3/\n");
        t.tab.reset();
        t.context.browser = LoopbackSignIn::browser(provider.browser());
        t.tab = std::make_unique<AccountsTab>(t.context);
        source = t.add(SourceKind::google);
    }
    test::MockAuthorizationServer provider;
    AccountsFixture t;
    Source source;
};

TEST_F(GoogleSignIn, RecordsTheAccountTheCalendarListNamesAndSyncs) {
    provider.server().on("GET", "/calendar/v3/users/me/calendarList",
                         ScriptedReply::json(R"({"items": [{"id": "ann@example.org", "primary": true}]})"));
    EXPECT_EQ(t.action()->text(), QStringLiteral("Sign in with Google\u2026"));
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), std::nullopt);
    EXPECT_EQ(secret(t, source, "refresh"), test::MockAuthorizationServer::refreshToken);
    EXPECT_EQ(t.store().source(source.id)->account, "ann@example.org");
    EXPECT_EQ(shownAccount(t), QStringLiteral("ann@example.org"));
    EXPECT_NE(t.find<QPushButton>("signOut"), nullptr);
}

TEST_F(GoogleSignIn, TheCalendarsTheFirstSyncBringsShowInTheOpenPane) {
    provider.server().on(
        "GET", "/calendar/v3/users/me/calendarList",
        ScriptedReply::json(R"({"items": [{"id": "ann@example.org", "summary": "Ann", "primary": true}]})"));
    // The sync's reports reach the model as in the running application.
    ModelLifecycle::forModel(t.model(), nullptr).installSyncHandlers();
    ASSERT_TRUE(t.signIn());
    // The sign-in's own listing stores nothing; the sync it starts does. Its event pull fails here, so no
    // event changes and no rebuild follows: the calendars come all the same, without another source being
    // selected first.
    ASSERT_TRUE(t.pumpUntil([&] { return !t.pane().calendars().empty(); }));
    EXPECT_EQ(t.pane().calendars().front().name, "Ann");
    EXPECT_NE(t.find<QCheckBox>("calendar"), nullptr);
}

TEST_F(GoogleSignIn, AFailedProofLeavesTheTokensAndTheEngineFollowsThem) {
    provider.server().on("GET", "/calendar/v3/users/me/calendarList", ScriptedReply::json("{}", 500));
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), QStringLiteral("Google calendar list failed (500)."));
    EXPECT_EQ(secret(t, source, "refresh"), test::MockAuthorizationServer::refreshToken);
    EXPECT_TRUE(t.store().source(source.id)->account.empty());
    // Signed in as far as the keyring goes: the pane says so, and the engine has the connector.
    EXPECT_EQ(shownAccount(t), QStringLiteral("Signed in"));
    EXPECT_TRUE(t.model().services().engine().connector(source.id));
    // Without an account name the row is not "Signed in as  Signed in"; the failure stands in
    // the account section, under its button, not at the foot of the pane.
    for (auto* label : t.pane().findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("Signed in as"));
    }
    auto* message = t.find<QLabel>("message");
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisibleTo(&t.pane()));
    auto* box = qobject_cast<QGroupBox*>(message->parentWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("Account"));
}

TEST(AccountSignIn, SalesforceSignsInThroughTheBrowserAndRecordsItsInstance) {
    MockHttpServer login;
    // The instance is a server of its own, so the sync the sign-in starts stays on this machine.
    MockHttpServer instance;
    login.on("POST", "/services/oauth2/token",
             ScriptedReply::json(R"({"access_token":"at","refresh_token":"rt","expires_in":3600,)"
                                 R"("instance_url":")" +
                                 instance.baseUrl() + R"("})"));
    AccountsFixture t;
    t.configure(
        "HBT_SALESFORCE_CLIENT_ID = id\nHBT_SALESFORCE_CLIENT_SECRET = s\nHBT_ENDPOINT_SALESFORCE_LOGIN = " +
        login.baseUrl() + "\n");
    t.tab.reset();
    t.context.browser = approvingBrowser;
    t.tab = std::make_unique<AccountsTab>(t.context);
    const Source source = t.add(SourceKind::salesforce);
    EXPECT_EQ(t.action()->text(), QStringLiteral("Sign in with Salesforce\u2026"));
    ASSERT_TRUE(t.signIn());

    EXPECT_EQ(t.pane().message(), std::nullopt);
    EXPECT_EQ(login.requestCount(), 1u);
    EXPECT_EQ(secret(t, source, "refresh"), "rt");
    EXPECT_EQ(t.store().source(source.id)->account, instance.baseUrl());
    EXPECT_EQ(shownAccount(t), QString::fromStdString(instance.baseUrl()));
}

TEST(AccountSignIn, WithoutAClientIdTheSignInEndsAtOnceAndStoresNothing) {
    AccountsFixture t;
    for (SourceKind kind :
         {SourceKind::google, SourceKind::microsoft, SourceKind::salesforce, SourceKind::zoho}) {
        const Source source = t.add(kind);
        ASSERT_TRUE(t.signIn()) << sourceKind::rawValue(kind);
        EXPECT_EQ(t.pane().message(), QStringLiteral("Sign-in isn't set up in this build (no client ID)."));
        EXPECT_FALSE(secret(t, source, "refresh"));
        EXPECT_TRUE(t.store().source(source.id)->account.empty());
        EXPECT_TRUE(t.action()->isEnabled());
    }
}

// ---- A keyring that refuses, a service that echoes -------------------------------------------

// Every service of every sign-in on one server on 127.0.0.1, ready to let the user in unless
// the test scripts the answers itself.
struct AllServices {
    explicit AllServices(bool approving = true) {
        if (!approving) {
            return;
        }
        server.on("POST", ".*/token",
                  ScriptedReply::json(R"({"access_token":"at","refresh_token":"rt-secret-1",)"
                                      R"("expires_in":3600})"));
        server.on(
            "GET", "/helper",
            ScriptedReply::json(R"({"access_token":"at","refresh_token":"rt-secret-1","expires_in":3600})"));
        server.on("POST", "/v2", ScriptedReply::json(R"({"data": {"boards": []}})"));
        server.on("GET", "/act.web.api/authorize", ScriptedReply::text("\"act-bearer-1\""));
        server.on("POST", "/v1/login.php", ScriptedReply::json(R"({"Session":"S1"})"));
    }
    std::string configuration() const {
        const std::string base = server.baseUrl();
        return "HBTGoogleClientID = g\nHBTGoogleClientSecret = gs\nHBTMicrosoftClientID = m\n"
               "HBT_HUBSPOT_CLIENT_ID = h\nHBT_SALESFORCE_CLIENT_ID = s\nHBT_ZOHO_CLIENT_ID = z\n"
               "HBT_ENDPOINT_GOOGLE_AUTHORIZATION = " +
               base + "\nHBT_ENDPOINT_GOOGLE_TOKEN = " + base + "\nHBT_ENDPOINT_MICROSOFT_LOGIN = " + base +
               "\nHBT_ENDPOINT_SALESFORCE_LOGIN = " + base + "\nHBT_ENDPOINT_ZOHO_ACCOUNTS = " + base +
               "\nHBT_ENDPOINT_HUBSPOT_API = " + base + "\nHBT_ENDPOINT_HUBSPOT_HELPER = " + base +
               "/helper\nHBT_ENDPOINT_MONDAY = " + base + "/v2\nHBT_ENDPOINT_KESTRUNE = " + base +
               "/v1/\nHBT_ENDPOINT_GOOGLE_API = " + base + "\nHBT_ENDPOINT_GRAPH = " + base +
               "\nHBT_ENDPOINT_ZOHO_API = " + base + "\n";
    }
    MockHttpServer server;
};

// What the user types for a credential kind before pressing the pane's button.
void fillForm(AccountsFixture& t, SourceKind kind, const MockHttpServer& server) {
    switch (kind) {
    case SourceKind::kestrune:
        t.type("email", QStringLiteral("ann@example.com"));
        t.type("password", QStringLiteral("pass-word-1"));
        break;
    case SourceKind::monday:
        t.type("password", QStringLiteral("monday-token-1"));
        break;
    case SourceKind::actCloud:
        t.type("actURL", QString::fromStdString(server.url("/act.web.api/")));
        t.type("actDB", QStringLiteral("Sales"));
        t.type("email", QStringLiteral("ann"));
        t.type("password", QStringLiteral("act-pass-1"));
        break;
    default:
        break;
    }
}

// Each file under `folder` as bytes.
std::string everyFile(const std::filesystem::path& folder) {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
    }
    return all;
}

TEST(AccountSignIn, WithoutAKeyringEverySignInSaysSoAndKeepsNothing) {
    AllServices services;
    AccountsFixture t;
    t.configure(services.configuration());
    t.tab.reset();
    t.context.browser = approvingBrowser;
    t.context.hubspotPoll = std::chrono::milliseconds(10);
    t.tab = std::make_unique<AccountsTab>(t.context);
    t.models.secrets->refuseWrites(true);
    const QString sentence = QString::fromStdString(SyncError::keyringUnavailable().errorDescription());

    for (SourceKind kind :
         {SourceKind::google, SourceKind::microsoft, SourceKind::salesforce, SourceKind::zoho,
          SourceKind::hubspot, SourceKind::monday, SourceKind::actCloud, SourceKind::kestrune}) {
        const Source source = t.add(kind);
        fillForm(t, kind, services.server);
        ASSERT_TRUE(t.signIn()) << sourceKind::rawValue(kind);
        EXPECT_EQ(t.pane().message(), sentence) << sourceKind::rawValue(kind);
        EXPECT_TRUE(t.store().source(source.id)->account.empty()) << sourceKind::rawValue(kind);
        EXPECT_NE(t.action(), nullptr) << sourceKind::rawValue(kind); // the sign-in form, not "Signed in"
    }
    // Nothing went anywhere else instead: no file of the application holds a secret.
    const std::string files = everyFile(t.models.dir.path());
    const std::string digest = KestruneAuth::md5("pass-word-1");
    for (const std::string secret :
         {"rt-secret-1", "monday-token-1", "act-pass-1", "act-bearer-1", digest.c_str()}) {
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;
    }
}

TEST(AccountSignIn, AServiceThatEchoesTheSignInShowsNoneOfItsSecrets) {
    // Each service refuses the sign-in with a message that repeats the request's credentials.
    const std::string digest = KestruneAuth::md5("pass-word-1");
    AllServices services(false);
    services.server.onRequest("POST", "/v1/login.php", [](const test::RecordedRequest& r) {
        return ScriptedReply::json(
            nlohmann::json{{"Result", "2"}, {"Message", "moved, you sent " + r.body}}.dump());
    });
    services.server.onRequest("POST", "/v2", [](const test::RecordedRequest& r) {
        return ScriptedReply::json(nlohmann::json{
            {"errors", {{{"message", "Not Authenticated: " + r.header("Authorization").value_or("")}}}}}
                                       .dump());
    });
    services.server.onRequest("GET", "/act.web.api/authorize", [](const test::RecordedRequest& r) {
        return ScriptedReply::json(
            nlohmann::json{
                {"Message", "No database for " + r.header("Authorization").value_or("") + " act-pass-1"}}
                .dump(),
            400);
    });
    services.server.onRequest("GET", "/helper", [](const test::RecordedRequest& r) {
        return ScriptedReply::json(nlohmann::json{
            {"error", "invalid_grant"},
            {"error_description", "state " + r.query + " token at-secret-2 code_verifier=v-1"},
            {"access_token",
             "at-secret-2"}}.dump());
    });
    AccountsFixture t;
    t.configure(services.configuration());
    t.tab.reset();
    t.context.hubspotPoll = std::chrono::milliseconds(10);
    t.tab = std::make_unique<AccountsTab>(t.context);

    const std::string basic = "YW5uOmFjdC1wYXNzLTE="; // "ann:act-pass-1"
    const struct {
        SourceKind kind;
        std::vector<std::string> secrets;
    } cases[] = {
        {SourceKind::kestrune, {digest}},
        {SourceKind::monday, {"monday-token-1"}},
        {SourceKind::actCloud, {"act-pass-1", basic}},
        {SourceKind::hubspot, {"qmhub-", "at-secret-2", "v-1"}},
    };
    for (const auto& c : cases) {
        t.add(c.kind);
        fillForm(t, c.kind, services.server);
        ASSERT_TRUE(t.signIn()) << sourceKind::rawValue(c.kind);
        const std::string shown = t.pane().message().value_or(QString()).toStdString();
        EXPECT_FALSE(shown.empty()) << sourceKind::rawValue(c.kind);
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        for (const auto& secret : c.secrets) {
            EXPECT_EQ(shown.find(secret), std::string::npos) << "shows " << secret << ": " << shown;
        }
    }
}

// ---- Sign-out --------------------------------------------------------------------------------

TEST(AccountSignOut, AsksBeforeUnsentEditsAreLostAndThenClearsTheSource) {
    AccountsFixture t;
    Source source = t.add(SourceKind::monday);
    source.account = "1 calendar board";
    source.syncState = {{"cursor", "x"}};
    t.store().saveSource(source);
    t.store().setCalendars(
        {SourceCalendar{source.id + "|1", source.id, "1", "Board", std::nullopt, true, false}}, source.id);
    for (std::string_view field : secretKeys::fields) {
        t.models.secrets->set("x", secretKeys::key(source.id, field));
    }
    t.models.secrets->set("DEVICE", std::string(secretKeys::kestruneDeviceId));
    storedEvent(t, source, "sent", false);
    storedEvent(t, source, "edited", true);
    storedEvent(t, source, "also edited", true);
    t.model().sources().reload();
    ASSERT_NE(t.find<QPushButton>("signOut"), nullptr);

    // Cancel: nothing changes.
    t.models.alerts->answer = false;
    t.find<QPushButton>("signOut")->click();
    ASSERT_EQ(t.models.alerts->shown.size(), 1u);
    EXPECT_NE(t.models.alerts->shown[0].second.find("2 events"), std::string::npos);
    t.pumpUntil([] { return false; }, std::chrono::milliseconds(50)); // nothing runs later either
    EXPECT_EQ(t.store().events(source.id).size(), 3u);
    EXPECT_EQ(secret(t, source, "token"), "x");

    t.models.alerts->answer = true;
    t.find<QPushButton>("signOut")->click();
    ASSERT_TRUE(t.pumpUntil([&] { return t.store().source(source.id)->account.empty(); }));
    EXPECT_TRUE(t.store().events(source.id, true).empty());
    EXPECT_TRUE(t.store().source(source.id)->syncState.empty());
    EXPECT_EQ(t.store().calendars(source.id).size(), 1u);
    for (std::string_view field : secretKeys::fields) {
        EXPECT_FALSE(secret(t, source, field)) << field;
    }
    EXPECT_EQ(t.models.secrets->get(std::string(secretKeys::kestruneDeviceId)), "DEVICE");
    // The form is back.
    EXPECT_EQ(t.find<QPushButton>("signOut"), nullptr);
    EXPECT_NE(t.find<QLineEdit>("password"), nullptr);
}

TEST(AccountSignOut, WithoutUnsentEditsNothingIsAsked) {
    AccountsFixture t;
    Source source = t.add(SourceKind::google);
    t.models.secrets->set("rt", secretKeys::key(source.id, "refresh"));
    storedEvent(t, source, "sent", false);
    t.model().sources().reload();
    EXPECT_EQ(shownAccount(t), QStringLiteral("Signed in")); // a stored token counts
    t.find<QPushButton>("signOut")->click();
    ASSERT_TRUE(t.pumpUntil([&] { return t.store().events(source.id, true).empty(); }));
    EXPECT_TRUE(t.models.alerts->shown.empty());
    EXPECT_FALSE(secret(t, source, "refresh"));
    ASSERT_TRUE(t.pumpUntil([&] { return t.find<QPushButton>("action") != nullptr; }));
    EXPECT_EQ(t.action()->text(), QStringLiteral("Sign in with Google\u2026"));
}

TEST(AccountSignOut, WaitsForTheSyncUnderWaySoItCannotWriteItsEventsBack) {
    AccountsFixture t;
    Source source = t.add(SourceKind::google);
    source.syncState = {{"syncToken", "before"}};
    t.store().saveSource(source);
    t.models.secrets->set("rt", secretKeys::key(source.id, "refresh"));
    auto connector = std::make_shared<test::FakeConnector>();
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    connector->onPull([&](const auto&, const auto&) {
        entered.set_value();
        released.wait();
        PullResult result;
        RemoteEvent pulled;
        pulled.event.sourceId = source.id;
        pulled.event.externalId = "late";
        pulled.event.subject = "Pulled while signing out";
        pulled.event.start = DayKey::from(2024, 3, 21).noonUTC();
        pulled.event.end = pulled.event.start + std::chrono::hours(1);
        result.changes.push_back(pulled);
        result.newState = {{"syncToken", "old"}};
        return result;
    });
    t.model().services().engine().registerConnector(connector, source.id);
    t.model().services().engine().startSync(source.id);
    entered.get_future().wait();
    t.model().sources().reload();

    t.find<QPushButton>("signOut")->click();
    // While the run holds the source, the sign-out has only let the credentials go.
    t.pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(secret(t, source, "refresh"));
    EXPECT_EQ(t.store().source(source.id)->syncState,
              (std::map<std::string, std::string>{{"syncToken", "before"}}));
    release.set_value();
    ASSERT_TRUE(t.pumpUntil([&] {
        return !t.model().services().engine().isRunning(source.id) &&
               t.find<QPushButton>("action") != nullptr;
    }));
    EXPECT_TRUE(t.store().events(source.id, true).empty());
    EXPECT_TRUE(t.store().source(source.id)->syncState.empty());
    EXPECT_FALSE(secret(t, source, "refresh"));
}

TEST(AccountSignOut, ASourceTheUserSignedOutOfIsNotFailing) {
    AccountsFixture t;
    // A Kestrune source whose last sync failed, then signed out.
    Source kestrune = t.add(SourceKind::kestrune);
    kestrune.account = "ann@example.com";
    kestrune.lastError = "Kestrune answered 500.";
    t.store().saveSource(kestrune);
    t.models.secrets->set("ann@example.com", secretKeys::key(kestrune.id, "user"));
    t.models.secrets->set("0123", secretKeys::key(kestrune.id, "hash"));
    t.model().sources().reload();
    t.find<QPushButton>("signOut")->click();
    ASSERT_TRUE(t.pumpUntil([&] { return t.store().source(kestrune.id)->account.empty(); }));
    EXPECT_EQ(t.store().source(kestrune.id)->lastError, std::nullopt);

    // OAuth sources never signed in: the start's sync of every source leaves them alone.
    std::vector<Source> oauth;
    for (SourceKind kind : {SourceKind::google, SourceKind::microsoft, SourceKind::hubspot,
                            SourceKind::salesforce, SourceKind::zoho}) {
        oauth.push_back(t.add(kind));
    }
    t.model().sources().registerConnectors();
    t.model().sources().syncAll(true);
    for (const Source& source : oauth) {
        t.model().services().engine().waitUntilIdle(source.id);
        EXPECT_FALSE(t.model().services().engine().connector(source.id)) << source.id;
        EXPECT_EQ(t.store().source(source.id)->lastError, std::nullopt) << source.id;
    }
}

// ---- Sign-ins that end late ------------------------------------------------------------------

// A provider page that waits for the test before it approves.
struct HeldBrowser {
    std::shared_ptr<std::promise<void>> release = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::promise<void>> shown = std::make_shared<std::promise<void>>();
    bool released = false;

    SignInBrowser browser() const {
        return [release = release->get_future().share(),
                shown = shown](const OAuthConfig& config, const AuthorizationURLMaker& makeURL) {
            shown->set_value();
            release.wait();
            return approvingBrowser(config, makeURL);
        };
    }
    void approve() {
        if (!released) {
            released = true;
            release->set_value();
        }
    }
};

struct LateSignIn : ::testing::Test {
    LateSignIn() {
        login.on("POST", "/services/oauth2/token",
                 ScriptedReply::json(R"({"access_token":"at","refresh_token":"rt","instance_url":")" +
                                     instance.baseUrl() + R"("})"));
        t.configure("HBT_SALESFORCE_CLIENT_ID = id\nHBT_ENDPOINT_SALESFORCE_LOGIN = " + login.baseUrl() +
                    "\n");
        t.tab.reset();
        t.context.browser = held.browser();
        t.tab = std::make_unique<AccountsTab>(t.context);
        source = t.add(SourceKind::salesforce);
        t.action()->click();
        held.shown->get_future().wait();
    }
    // A test that stopped early still lets the sign-in end, so the model can go.
    ~LateSignIn() override { held.approve(); }

    // Lets the sign-in end and hands its end to the GUI thread.
    void finishSignIn() {
        held.approve();
        t.model().services().waitForBackgroundWork();
        t.models.scheduler->runPosted();
    }

    MockHttpServer instance; // where the sync that follows the sign-in goes
    MockHttpServer login;
    AccountsFixture t;
    HeldBrowser held;
    Source source;
};

TEST_F(LateSignIn, APaneClosedDuringTheSignInIsLeftAloneWhileTheSourceRecordsIt) {
    t.tab.reset();
    finishSignIn();
    EXPECT_EQ(t.store().source(source.id)->account, instance.baseUrl());
    EXPECT_TRUE(t.model().services().engine().connector(source.id));
}

TEST_F(LateSignIn, ASignInThatEndsAfterItsSourceWasRemovedDoesNotBringItBack) {
    bool removed = false;
    t.model().sources().removeSource(source.id, [&] { removed = true; });
    ASSERT_TRUE(t.pumpUntil([&] { return removed; }));
    finishSignIn();
    EXPECT_EQ(login.requestCount(), 1u); // the sign-in went through and stored its tokens
    EXPECT_FALSE(t.store().source(source.id));
    EXPECT_FALSE(secret(t, source, "refresh"));
    EXPECT_FALSE(secret(t, source, "instance_url"));
    EXPECT_FALSE(t.model().services().engine().connector(source.id));
}

} // namespace
} // namespace harbinet

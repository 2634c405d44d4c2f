// The rule-made texts of the accounts tab: the add menu, the OAuth buttons and notes, and the
// account texts sign-ins record.
#include "App/Model/SignInWork.h"
#include "Features/Accounts/AccountTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbinet {
namespace {

TEST(AccountTexts, TheAddMenuListsEveryOutsideKindInItsOwnOrder) {
    std::vector<std::string> labels;
    labels.reserve(accountTexts::addMenuKinds.size());
    for (SourceKind kind : accountTexts::addMenuKinds) {
        labels.emplace_back(sourceKind::displayName(kind));
    }
    const std::vector<std::string> expected{
        "Apple Calendar",    "Google Calendar", "Microsoft 365 / Outlook.com",
        "Outlook for Mac",   "Kestrune",        "HubSpot",
        "Salesforce",        "Zoho CRM",        "monday.com",
        "Act! Premium Cloud"};
    EXPECT_EQ(labels, expected);
}

TEST(AccountTexts, OAuthButtonsUseTheShortNameAndNotesSayWhereThePageOpens) {
    const std::string keeps = " Harbinet keeps only a token, in your keyring.";
    struct Case {
        SourceKind kind;
        const char* button;
        std::string note;
    };
    const Case cases[] = {
        {SourceKind::google, "Sign in with Google\u2026", "Opens sign-in in your browser." + keeps},
        {SourceKind::microsoft, "Sign in with Microsoft\u2026", "Opens sign-in in a window." + keeps},
        {SourceKind::hubspot, "Sign in with HubSpot\u2026", "Opens sign-in in your browser." + keeps},
        {SourceKind::salesforce, "Sign in with Salesforce\u2026", "Opens sign-in in a window." + keeps},
        {SourceKind::zoho, "Sign in with Zoho CRM\u2026", "Opens sign-in in a window." + keeps},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(accountTexts::isOAuth(c.kind));
        EXPECT_EQ(accountTexts::oauthButton(c.kind), c.button);
        EXPECT_EQ(accountTexts::oauthNote(c.kind), c.note);
    }
    for (SourceKind kind : {SourceKind::local, SourceKind::eventKit, SourceKind::kestrune,
                            SourceKind::outlookMac, SourceKind::monday, SourceKind::actCloud}) {
        EXPECT_FALSE(accountTexts::isOAuth(kind)) << sourceKind::rawValue(kind);
    }
}

TEST(AccountTexts, AccountTextsOfTheSignIns) {
    EXPECT_EQ(signInWork::boardCount(0), "Connected (no board has a Start Time column yet)");
    EXPECT_EQ(signInWork::boardCount(1), "1 calendar board");
    EXPECT_EQ(signInWork::boardCount(3), "3 calendar boards");
    // Act! keeps both texts as typed, blanks included.
    EXPECT_EQ(signInWork::actAccount(" ann", "Sales DB "), " ann \u00B7 Sales DB ");

    const std::optional<std::string> none;
    const std::optional<std::string> empty = std::string();
    EXPECT_EQ(signInWork::oauthAccount("ann@example.com", "https://org.my.example", none), "ann@example.com");
    EXPECT_EQ(signInWork::oauthAccount(none, "https://org.my.example", "https://www.zohoapis.eu"),
              "https://org.my.example");
    EXPECT_EQ(signInWork::oauthAccount(empty, none, "https://www.zohoapis.eu"), "https://www.zohoapis.eu");
    EXPECT_EQ(signInWork::oauthAccount(none, none, none), "Signed in");
}

TEST(AccountTexts, TheSignOutQuestionCountsTheUnsentEdits) {
    EXPECT_EQ(accountTexts::unsentEditsQuestion(1), "1 event of this source has changes that were not sent "
                                                    "yet. Signing out deletes them from this computer.");
    EXPECT_EQ(
        accountTexts::unsentEditsQuestion(4),
        "4 events of this source have changes that were not sent yet. Signing out deletes them from this "
        "computer.");
}

TEST(AccountTexts, AWebEnginesCodeIsSaidInWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Couldn't load Microsoft sign-in (net::ERR_CONNECTION_REFUSED).",
         "Couldn't load Microsoft sign-in: the server refused the connection."},
        {"Couldn't load Zoho CRM sign-in (net::ERR_NAME_NOT_RESOLVED).",
         "Couldn't load Zoho CRM sign-in: the server's name could not be found."},
        {"Couldn't load Salesforce sign-in (net::ERR_CERT_AUTHORITY_INVALID).",
         "Couldn't load Salesforce sign-in: the server's certificate was not accepted."},
        {"Couldn't load Microsoft sign-in (net::ERR_BLOCKED_BY_CLIENT).",
         "Couldn't load Microsoft sign-in: a network error occurred."},
        // Texts without a code, or with a broken one, stay as they are.
        {"Sign-in isn't set up in this build (no client ID).",
         "Sign-in isn't set up in this build (no client ID)."},
        {"Broken (net::ERR_CONNECTION_REFUSED", "Broken (net::ERR_CONNECTION_REFUSED"},
    };
    for (const auto& [message, words] : cases) {
        EXPECT_EQ(accountTexts::inWords(message), words);
    }
}

} // namespace
} // namespace harbinet

// The fixed choices and the texts of the accounts tab that follow rules: the kinds the add menu
// offers, the short names and notes of the OAuth sign-in, the intervals of "Sync every" and the
// words of a failed sign-in. (The account texts a sign-in records are the sign-in's: SignInWork.)
//
// Plain functions without Qt, so the rules are checked apart from the widgets.
#pragma once

#include "Records/SourceKind.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::accountTexts {

// The kinds of the add menu, in its order: every kind but `local`, Outlook for Mac before the
// Kestrune service.
inline constexpr std::array<SourceKind, 10> addMenuKinds{
    SourceKind::eventKit, SourceKind::google,   SourceKind::microsoft,  SourceKind::outlookMac,
    SourceKind::kestrune, SourceKind::hubspot,  SourceKind::salesforce, SourceKind::zoho,
    SourceKind::monday,   SourceKind::actCloud,
};

struct IntervalChoice {
    std::string_view label;
    int minutes;
};

// The choices of "Sync every", in their order.
inline constexpr std::array<IntervalChoice, 6> intervalChoices{{
    {"Realtime", 0},
    {"1 minute", 1},
    {"5 minutes", 5},
    {"15 minutes", 15},
    {"30 minutes", 30},
    {"60 minutes", 60},
}};

// Why a kind cannot work on this system, or none: Apple Calendar and Outlook for Mac need
// macOS (its calendar store, its automation script host). The add menu offers them disabled
// with this line, and their panes show it instead of steps for the other system.
std::optional<std::string_view> unavailableHere(SourceKind kind);
// The add menu's label of `kind`: its display name, with " (<why>)" when it is unavailable.
std::string addMenuLabel(SourceKind kind);

// The kinds that sign in with OAuth: Google, Microsoft, HubSpot, Salesforce and Zoho.
bool isOAuth(SourceKind kind);

// The kind's display name without any " Calendar" and " 365 / Outlook.com": "Google",
// "Microsoft", "HubSpot", "Salesforce", "Zoho CRM".
std::string shortName(SourceKind kind);
// "Sign in with <short name>…".
std::string oauthButton(SourceKind kind);
// Where the provider's page opens ("Opens sign-in in your browser." for Google and HubSpot,
// "Opens sign-in in a window." for the others), then " Harbinet keeps only a token, in your
// keyring." (the Secret Service keyring holds it).
std::string oauthNote(SourceKind kind);

// A sign-in's failure as the pane shows it: a web engine's code in parentheses ("Couldn't load
// Microsoft sign-in (net::ERR_CONNECTION_REFUSED).") is said in words ("Couldn't load Microsoft
// sign-in: the server refused the connection."); any other text stays as it is.
std::string inWords(std::string_view message);

// What Sync Now says for an account that has no connection to sync with: "Sign in to Google
// Calendar first: this account is not signed in."
std::string needsSignIn(SourceKind kind);

// The question asked before a sign-out (or, with `action` "Removing the account", a removal)
// deletes `count` events with changes not sent yet.
std::string unsentEditsQuestion(std::size_t count, std::string_view action = "Signing out");

} // namespace harbinet::accountTexts

// The rules of the accounts tab's texts; see AccountTexts.h.
#include "Features/Accounts/AccountTexts.h"

namespace harbinet::accountTexts {
namespace {

void eraseAll(std::string& text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

std::optional<std::string_view> unavailableHere(SourceKind kind) {
    switch (kind) {
    case SourceKind::eventKit:
        return "needs macOS: Linux has no calendar store of its own";
    case SourceKind::outlookMac:
        return "needs macOS: Outlook for Mac runs there only";
    default:
        return std::nullopt;
    }
}

std::string addMenuLabel(SourceKind kind) {
    std::string label(sourceKind::displayName(kind));
    if (const auto why = unavailableHere(kind)) {
        label += " (" + std::string(*why) + ")";
    }
    return label;
}

bool isOAuth(SourceKind kind) {
    switch (kind) {
    case SourceKind::google:
    case SourceKind::microsoft:
    case SourceKind::hubspot:
    case SourceKind::salesforce:
    case SourceKind::zoho:
        return true;
    default:
        return false;
    }
}

std::string shortName(SourceKind kind) {
    std::string name(sourceKind::displayName(kind));
    eraseAll(name, " Calendar");
    eraseAll(name, " 365 / Outlook.com");
    return name;
}

std::string oauthButton(SourceKind kind) {
    return "Sign in with " + shortName(kind) + "\u2026";
}

std::string oauthNote(SourceKind kind) {
    const bool inBrowser = kind == SourceKind::google || kind == SourceKind::hubspot;
    return std::string(inBrowser ? "Opens sign-in in your browser." : "Opens sign-in in a window.") +
           " Harbinet keeps only a token, in your keyring.";
}

std::string boardCount(std::size_t boards) {
    if (boards == 0) {
        return "Connected (no board has a Start Time column yet)";
    }
    return std::to_string(boards) + " calendar board" + (boards == 1 ? "" : "s");
}

std::string actAccount(std::string_view user, std::string_view database) {
    return std::string(user) + " \u00B7 " + std::string(database);
}

std::string oauthAccount(const std::optional<std::string>& account,
                         const std::optional<std::string>& instanceURL,
                         const std::optional<std::string>& apiDomain) {
    for (const auto* candidate : {&account, &instanceURL, &apiDomain}) {
        if (present(*candidate)) {
            return **candidate;
        }
    }
    return "Signed in";
}

std::string unsentEditsQuestion(std::size_t count) {
    return std::to_string(count) +
           (count == 1 ? " event of this source has changes" : " events of this source have changes") +
           " that were not sent yet. Signing out deletes them from this computer.";
}

} // namespace harbinet::accountTexts

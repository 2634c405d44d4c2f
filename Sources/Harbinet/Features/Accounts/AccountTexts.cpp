// The rules of the accounts tab's texts; see AccountTexts.h.
#include "Features/Accounts/AccountTexts.h"

namespace harbinet::accountTexts {
namespace {

void eraseAll(std::string& text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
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

namespace {

// What a web engine's network error code means, for the user.
std::string_view networkCodeInWords(std::string_view code) {
    struct Row {
        std::string_view code;
        std::string_view words;
    };
    static constexpr Row rows[] = {
        {"CONNECTION_REFUSED", "the server refused the connection"},
        {"NAME_NOT_RESOLVED", "the server's name could not be found"},
        {"NAME_RESOLUTION_FAILED", "the server's name could not be found"},
        {"INTERNET_DISCONNECTED", "there is no network connection"},
        {"NETWORK_CHANGED", "the network connection changed"},
        {"CONNECTION_TIMED_OUT", "the server did not answer in time"},
        {"TIMED_OUT", "the server did not answer in time"},
        {"CONNECTION_RESET", "the connection was broken off"},
        {"CONNECTION_CLOSED", "the connection was broken off"},
        {"ADDRESS_UNREACHABLE", "the server cannot be reached"},
        {"PROXY_CONNECTION_FAILED", "the proxy server cannot be reached"},
    };
    for (const Row& row : rows) {
        if (row.code == code) {
            return row.words;
        }
    }
    if (code.starts_with("CERT_") || code.starts_with("SSL_")) {
        return "the server's certificate was not accepted";
    }
    return "a network error occurred";
}

} // namespace

std::string inWords(std::string_view message) {
    constexpr std::string_view marker = "(net::ERR_";
    const auto open = message.find(marker);
    const auto close = open == std::string_view::npos ? open : message.find(')', open);
    if (close == std::string_view::npos) {
        return std::string(message);
    }
    std::string_view before = message.substr(0, open);
    while (before.ends_with(' ')) {
        before.remove_suffix(1);
    }
    const std::string_view code = message.substr(open + marker.size(), close - open - marker.size());
    return std::string(before) + ": " + std::string(networkCodeInWords(code)) +
           std::string(message.substr(close + 1));
}

std::string needsSignIn(SourceKind kind) {
    return "Sign in to " + std::string(sourceKind::displayName(kind)) + " first: this account is not signed in.";
}

std::string unsentEditsQuestion(std::size_t count, std::string_view action) {
    return std::to_string(count) +
           (count == 1 ? " event of this source has changes" : " events of this source have changes") +
           " that were not sent yet. " + std::string(action) + " deletes them from this computer.";
}

} // namespace harbinet::accountTexts

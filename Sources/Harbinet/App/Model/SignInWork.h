// The slow half of each sign-in: the exchange with the service that proves the credentials,
// and the keyring writes that keep them. A keyring that refuses the writes fails the sign-in
// with SyncError::keyringUnavailable(): nothing is kept anywhere else. Each function runs on a worker thread,
// blocks until the service has answered, and either gives what the source records (its account text, and for
// the Outlook check a message) or throws the error whose text the pane shows.
//
// Everything a function needs is handed in by value or owned by the application model, which
// outlives its workers; nothing here touches a widget or the store.
#pragma once

#include "Records/Source.h"
#include "Sync/Connectors/ServiceEndpoints.h"
#include "Sync/OAuth/SignInBrowser.h"
#include "Sync/Transport/HttpTransport.h"
#include "Util/Instant.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet {

class ConnectorFactory;
class SecretStore;

// What the sign-ins reach the services and the keyring with; taken from the model on the GUI
// thread before the work starts.
struct SignInServices {
    const ConnectorFactory* connectors = nullptr; // the model's; it outlives the work
    std::shared_ptr<SecretStore> secrets;
    HttpTransport transport;
    ServiceEndpoints endpoints;
};

// What a sign-in that went through records.
struct SignInOutcome {
    std::string account;
    std::optional<std::string> message; // shown in the pane (the Outlook check's answer)
};

namespace signInWork {

// Stores the user name (trimmed) and the password's digest first, then logs in. A refused
// log-in deletes the digest again (the user name stays) before its error goes on. A blank
// e-mail or an empty password stores nothing and is refused at once.
SignInOutcome kestrune(const SignInServices& services, const Source& source, const std::string& email,
                       const std::string& password);
// Lists the boards with a token (already trimmed); only then stores it. A token monday.com
// refuses: "monday.com didn't accept that API token."
SignInOutcome monday(const SignInServices& services, const Source& source, const std::string& token);
// Logs in to the Act! web API; only then stores the four fields exactly as typed.
SignInOutcome act(const SignInServices& services, const Source& source, const std::string& url,
                  const std::string& database, const std::string& user, const std::string& password);
// The account of a monday.com source with `boards` calendar boards: "1 calendar board",
// "3 calendar boards", or, with none, "Connected (no board has a Start Time column yet)".
std::string boardCount(std::size_t boards);
// The account of an Act! source: the user name, " · " and the database name, as typed.
std::string actAccount(std::string_view user, std::string_view database);
// The account of an OAuth source: the first that exists (and is not empty) of the session's
// account name, its saved instance address and its saved API domain; else "Signed in".
std::string oauthAccount(const std::optional<std::string>& account,
                         const std::optional<std::string>& instanceURL,
                         const std::optional<std::string>& apiDomain);

// Runs the Outlook script's check; none: "The Outlook script is missing from the app."
SignInOutcome outlook(const std::optional<std::filesystem::path>& scriptPath);

} // namespace signInWork
} // namespace harbinet

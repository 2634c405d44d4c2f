// The sign-in exchanges of the credential sources; see SignInWork.h.
#include "App/Model/SignInWork.h"

#include "App/Model/ConnectorFactory.h"
#include "Secrets/SecretKeys.h"
#include "Secrets/SecretStore.h"
#include "Sync/Connectors/Act/ActCloudConnector.h"
#include "Sync/Connectors/Kestrune/KestruneAuth.h"
#include "Sync/Connectors/Kestrune/KestruneConnector.h"
#include "Sync/Connectors/Monday/MondayConnector.h"
#include "Sync/Connectors/OutlookMac/OutlookMacConnector.h"
#include "Sync/Engine/ConnectorEnvironment.h"
#include "Sync/Engine/SyncError.h"

namespace harbinet::signInWork {
namespace {

bool present(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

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

SignInOutcome kestrune(const SignInServices& services, const Source& source, const std::string& email,
                       const std::string& password) {
    // A user name of blanks would be stored as an empty one: nothing is kept for it.
    if (email.find_first_not_of(" \t\r\n\f\v") == std::string::npos || password.empty()) {
        throw SyncError::unauthorized("Enter your Kestrune email and password.");
    }
    SecretStore& secrets = *services.secrets;
    KestruneAuth::save(email, password, secrets, source.id);
    try {
        // The factory's connector: the same service address, build and transport as its syncs.
        auto connector = std::dynamic_pointer_cast<KestruneConnector>(services.connectors->make(source));
        const auto stored = KestruneAuth::load(secrets, source.id);
        if (!connector || !stored) {
            throw SyncError::unauthorized(
                "Harbinet couldn't read the Kestrune sign-in back from the keyring.");
        }
        connector->login();
        return {stored->username, std::nullopt};
    } catch (...) {
        secrets.set(std::nullopt, secretKeys::key(source.id, "hash"));
        throw;
    }
}

SignInOutcome monday(const SignInServices& services, const Source& source, const std::string& token) {
    MondayConnector::Options options;
    options.endpoint = services.endpoints.monday;
    MondayConnector connector(token, ConnectorEnvironment{.transport = services.transport},
                              std::move(options));
    std::vector<RemoteCalendar> boards;
    try {
        boards = connector.listCalendars();
    } catch (const SyncError& error) {
        // The connector's 401 text speaks of a sign-in that expired; at the first try nothing
        // has: the token was refused.
        if (error.kind() == SyncError::Kind::unauthorized) {
            throw SyncError::unauthorized("monday.com didn't accept that API token.");
        }
        throw;
    }
    if (!services.secrets->set(token, secretKeys::key(source.id, "token"))) {
        throw SyncError::keyringUnavailable();
    }
    return {boardCount(boards.size()), std::nullopt};
}

SignInOutcome act(const SignInServices& services, const Source& source, const std::string& url,
                  const std::string& database, const std::string& user, const std::string& password) {
    SecretStore& secrets = *services.secrets;
    // The address, database and user name are kept whatever the answer, so a refused sign-in
    // (or a restart) does not make the user type them again; they are not secret.
    secrets.set(url, secretKeys::key(source.id, "actUrl"));
    secrets.set(database, secretKeys::key(source.id, "actDb"));
    secrets.set(user, secretKeys::key(source.id, "user"));
    ActCloudConnector connector(url, database, user, password,
                                ConnectorEnvironment{.transport = services.transport});
    connector.login();
    // As typed: the connector made from them later normalises the address for itself. The
    // password goes last, so a keyring that gives up half way never holds it without the rest.
    const std::pair<const std::string*, const char*> fields[] = {
        {&url, "actUrl"}, {&database, "actDb"}, {&user, "user"}, {&password, "password"}};
    for (const auto& [value, field] : fields) {
        if (!secrets.set(*value, secretKeys::key(source.id, field))) {
            for (const auto& [unused, written] : fields) {
                secrets.set(std::nullopt, secretKeys::key(source.id, written));
            }
            throw SyncError::keyringUnavailable();
        }
    }
    return {actAccount(user, database), std::nullopt};
}

SignInOutcome outlook(const std::optional<std::filesystem::path>& scriptPath) {
    if (!scriptPath) {
        throw SyncError::notConfigured("The Outlook script is missing from the app.");
    }
    OutlookMacConnector connector(OutlookMacConnector::osascript(*scriptPath));
    const OutlookScript::Check answer = connector.check();
    return {"Outlook " + answer.version, "Outlook " + answer.version + " answered: " +
                                             std::to_string(answer.events) + " calendar events."};
}

} // namespace harbinet::signInWork

// What the accounts tab works with: the parts of the application model it uses (the shared
// state and the sources), and the few outside effects that
// tests replace (the browser of an OAuth sign-in, opening an address in the user's browser,
// the Outlook script, the HubSpot sign-in's time limits).
#pragma once

#include "App/Model/ConnectorFactory.h"
#include "App/Model/OAuthSignInWork.h"
#include "Features/SignIn/SignIn.h"
#include "Util/Instant.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace harbinet {

class ModelServices;
class SourceOperations;

struct AccountsContext {
    using Opener = std::function<void(const std::string& address)>;
    using ScriptLocator = std::function<std::optional<std::filesystem::path>()>;

    ModelServices& model;
    SourceOperations& sources;
    // Shows an OAuth provider's page and waits for its redirect; called on a worker thread.
    SignInBrowser browser = signIn::browser();
    // Opens an address in the user's browser (help pages, the HubSpot sign-in page); called on
    // the GUI thread.
    Opener openURL = [](const std::string& address) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    };
    ScriptLocator outlookScript = ConnectorFactory::outlookScriptPath;
    Milliseconds hubspotTimeout = OAuthSignInWork::defaultHubspotTimeout;
    Milliseconds hubspotPoll = OAuthSignInWork::defaultHubspotPoll;
};

} // namespace harbinet

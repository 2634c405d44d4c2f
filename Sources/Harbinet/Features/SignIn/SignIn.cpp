// The browser function: the loopback listener or the web window, by the provider's choice.
#include "Features/SignIn/SignIn.h"

#include "Features/SignIn/SignInWindowProcess.h"
#include "Features/SignIn/WebSignInModule.h"
#include "Sync/Engine/SyncError.h"
#include "Sync/OAuth/LoopbackSignIn.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

namespace harbinet::signIn {
namespace {

// Hands the address to the GUI thread and returns at once, as the listener asks of its opener.
void openInBrowser(const std::string& url) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [address = QUrl(QString::fromStdString(url))] { QDesktopServices::openUrl(address); },
        Qt::QueuedConnection);
}

} // namespace

bool hasWebWindow() {
    return webSignInModule::isAvailable();
}

SignInBrowser browser() {
    const SignInBrowser loopback = LoopbackSignIn::browser(openInBrowser);
    return [loopback](const OAuthConfig& config, const AuthorizationURLMaker& makeURL) -> SignInRedirect {
        if (config.userAgent != OAuthConfig::UserAgent::webView) {
            return loopback(config, makeURL);
        }
        if (!hasWebWindow()) {
            throw SyncError::notConfigured("This build of Harbinet can't show the sign-in window.");
        }
        return signInWindowProcess::run(config.redirectURI, makeURL(config.redirectURI));
    };
}

} // namespace harbinet::signIn

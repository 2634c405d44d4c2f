// The browser function: the loopback listener or the web window, by the provider's choice.
#include "Features/SignIn/SignIn.h"

#include "Sync/Engine/SyncError.h"
#include "Sync/OAuth/LoopbackSignIn.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

#ifdef HARBINET_WEBENGINE
#include "Features/SignIn/WebViewSignIn.h"
#endif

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
#ifdef HARBINET_WEBENGINE
    return true;
#else
    return false;
#endif
}

SignInBrowser browser() {
    const SignInBrowser loopback = LoopbackSignIn::browser(openInBrowser);
    return [loopback](const OAuthConfig& config, const AuthorizationURLMaker& makeURL) -> SignInRedirect {
        if (config.userAgent != OAuthConfig::UserAgent::webView) {
            return loopback(config, makeURL);
        }
#ifdef HARBINET_WEBENGINE
        return WebViewSignIn::run(config.redirectURI, makeURL(config.redirectURI));
#else
        throw SyncError::notConfigured("This build of Harbinet can't show the sign-in window.");
#endif
    };
}

} // namespace harbinet::signIn

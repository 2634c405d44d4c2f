// The browser function: the loopback listener or the web window, by the provider's choice.
#include "Features/SignIn/SignIn.h"

#include "Features/SignIn/SignInWindowProcess.h"
#include "Features/SignIn/WebSignInModule.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

namespace harbinet::signIn {
namespace {

// Hands the address to the GUI thread and returns at once, as the listener asks of its opener.
void openInBrowser(const std::string& url) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [address = QUrl(QString::fromStdString(url))] { QDesktopServices::openUrl(address); },
        Qt::QueuedConnection);
}

// Raises and activates `window` after the user signed in in the browser. An X11 window manager
// with focus-stealing prevention, or a Wayland compositor (which hands the focus over only with
// an activation token from a recent user action), may refuse; the window is then marked as
// wanting attention (urgent on X11, an activation request on Wayland), which the taskbar
// shows. The mark is cleared when the window is next activated.
void bringToFront(QWidget* window) {
    if (window == nullptr || !window->isVisible()) {
        return;
    }
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    QApplication::alert(window);
}

} // namespace

bool hasWebWindow() {
    return webSignInModule::isAvailable();
}

SignInBrowser browser() {
    return browser(openInBrowser);
}

SignInBrowser browser(LoopbackSignIn::Opener open) {
    const SignInBrowser loopback = LoopbackSignIn::browser(std::move(open));
    return [loopback](const OAuthConfig& config, const AuthorizationURLMaker& makeURL) -> SignInRedirect {
        if (config.userAgent != OAuthConfig::UserAgent::webView) {
            // The window the user started the sign-in from, noted on the GUI thread before the
            // browser takes the focus (queued calls to one object run in order).
            auto origin = std::make_shared<QPointer<QWidget>>();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [origin] { *origin = QApplication::activeWindow(); },
                Qt::QueuedConnection);
            SignInRedirect redirect = loopback(config, makeURL);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [origin] { bringToFront(*origin); }, Qt::QueuedConnection);
            return redirect;
        }
        if (!hasWebWindow()) {
            throw SyncError::notConfigured("This build of Harbinet can't show the sign-in window.");
        }
        return signInWindowProcess::run({.serviceName = config.serviceName,
                                         .redirect = config.redirectURI,
                                         .url = makeURL(config.redirectURI),
                                         .limits = {}});
    };
}

} // namespace harbinet::signIn

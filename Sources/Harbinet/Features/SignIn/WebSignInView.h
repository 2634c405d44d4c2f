// The web view of the in-app sign-in window, as the web-engine module makes it. The program
// holds the sign-in's rules (WebViewSignIn); the module holds only the view, so the large
// web-engine libraries are loaded when a sign-in first needs them, not at every start.
//
// Only Qt and standard types cross between the two, and both are built by the same build.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace harbinet {

struct WebSignInViewRequest {
    QWidget* window = nullptr; // the view is made inside it and fills it
    // Where the sign-in profile keeps its cookies. Its HTTP cache is kept in memory only: a
    // provider's redirect carries the authorization code, and a disk cache would keep it.
    QString storageFolder;
    QUrl url; // the provider's page, loaded at once
    // Whether a main-frame navigation is the redirect the sign-in waits for.
    std::function<bool(const QUrl&)> catches;
    // The redirect was requested; it has been stopped before it loaded.
    std::function<void(const QUrl&)> caught;
    // A page load started (true) or ended, however it ended (false).
    std::function<void(bool loading)> loading;
    // The page could not be reached (connection, certificate or name error): the engine's
    // network error number (negative, as the engine numbers them).
    std::function<void(int netError)> failedToLoad;
};

// The module's one entry, looked up by this name.
using MakeWebSignInView = QWidget* (*)(const WebSignInViewRequest& request);
inline constexpr char makeWebSignInViewSymbol[] = "harbinetMakeWebSignInView";

} // namespace harbinet

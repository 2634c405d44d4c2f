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
    QString storageFolder;     // where the sign-in profile keeps its cookies and cache
    QUrl url;                  // the provider's page, loaded at once
    // Whether a main-frame navigation is the redirect the sign-in waits for.
    std::function<bool(const QUrl&)> catches;
    // The redirect was requested; it has been stopped before it loaded.
    std::function<void(const QUrl&)> caught;
    // The page could not be reached (connection, certificate or name error).
    std::function<void(const QString& error)> failedToLoad;
};

// The module's one entry, looked up by this name.
using MakeWebSignInView = QWidget* (*)(const WebSignInViewRequest& request);
inline constexpr char makeWebSignInViewSymbol[] = "harbinetMakeWebSignInView";

} // namespace harbinet

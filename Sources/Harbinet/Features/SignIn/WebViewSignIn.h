// The in-app sign-in window: the provider's page in a web view, and the navigation to the
// configured redirect address caught before it loads.
//
// One web sign-in is open at a time: starting another cancels the first. The window's cookies
// live in a persistent profile in the data folder, so a provider remembers the user between
// sign-ins. Whatever ends the sign-in first (the redirect, closing the window, a page that
// cannot load, the 600-second limit, the application quitting) is its one result.
#pragma once

#include "Sync/OAuth/SignInBrowser.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <variant>

class QWebEngineView;
class QWidget;

namespace harbinet {

class WebViewSignIn final : public QObject {
    Q_OBJECT
public:
    // Shows `url` and blocks the calling (non-GUI) thread until the sign-in ends. Returns the
    // caught address with `redirect` as the redirect URI; throws SyncError when the window is
    // closed, another sign-in starts, the page cannot load or time runs out, and SyncStopped
    // when the application quits.
    static SignInRedirect run(const std::string& redirect, const std::string& url);

    // The outcome a sign-in ends with: the caught address or the error's text and kind.
    struct Caught {
        std::string callback;
    };
    struct Failed {
        bool server = false; // SyncError::server, else SyncError::unauthorized
        std::string text;
    };
    using Outcome = std::variant<Caught, Failed>;

    // Whether the navigation to `url` is the redirect this sign-in waits for.
    bool catches(const QUrl& url) const;
    void finish(Outcome outcome);

    ~WebViewSignIn() override;

signals:
    void finished(const harbinet::WebViewSignIn::Outcome& outcome);

private:
    explicit WebViewSignIn(std::string redirect);
    void show(const QString& url);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string redirect_;
    QPointer<QWidget> window_;
    bool done_ = false;
};

} // namespace harbinet

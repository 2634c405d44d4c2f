// The in-app sign-in window: the provider's page in a web view, and the navigation to the
// configured redirect address caught before it loads. It runs in a sign-in process of its own
// (see SignInWindowProcess), which is what keeps the web engine out of the application.
//
// The window is titled after the service, can be closed, resized and maximised but not
// minimised (a minimised sign-in would be forgotten behind the settings window). The window's
// cookies live in a persistent profile in the data folder, so a provider remembers the user
// between sign-ins; its HTTP cache is kept in memory only. Whatever ends the sign-in first (the
// redirect, closing the window, a page that cannot load or does not load within the page limit,
// the overall limit) is its one outcome.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <string>
#include <variant>

class QUrl;
class QWidget;

namespace harbinet {

struct WebSignInLimits {
    // One page load, from its start until the engine reports it loaded or failed.
    std::chrono::milliseconds pageLoad{60'000};
    // The whole sign-in, counted from the showing of the window.
    std::chrono::milliseconds signIn{600'000};
};

class WebViewSignIn final : public QObject {
    Q_OBJECT
public:
    using Limits = WebSignInLimits;

    // A window of `serviceName` waiting for `redirect`; `show` opens it on `url`. It deletes
    // itself once it has finished.
    WebViewSignIn(std::string redirect, std::string serviceName, Limits limits = {});
    void show(const QString& url);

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

    // The plain sentence for one of the engine's network error numbers, as the user reads it
    // inside "Couldn't load <service> sign-in (…).", never the engine's own code name.
    static std::string loadFailureText(int netError);

    ~WebViewSignIn() override;

signals:
    void finished(const harbinet::WebViewSignIn::Outcome& outcome);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void failLoad(int netError);

    std::string redirect_;
    std::string serviceName_;
    Limits limits_;
    QPointer<QWidget> window_;
    QTimer pageLoadTimer_;
    bool done_ = false;
};

} // namespace harbinet

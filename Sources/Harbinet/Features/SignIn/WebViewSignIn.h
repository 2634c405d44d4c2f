// The in-app sign-in window: the provider's page in a web view, and the navigation to the
// configured redirect address caught before it loads. It runs in a sign-in process of its own
// (see SignInWindowProcess), which is what keeps the web engine out of the application.
//
// The window's cookies live in a persistent profile in the data folder, so a provider remembers
// the user between sign-ins. Whatever ends the sign-in first (the redirect, closing the window,
// a page that cannot load, the 600-second limit) is its one outcome.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <string>
#include <variant>

class QUrl;
class QWidget;

namespace harbinet {

class WebViewSignIn final : public QObject {
    Q_OBJECT
public:
    // A window waiting for `redirect`; `show` opens it on `url`. It deletes itself once it has
    // finished.
    explicit WebViewSignIn(std::string redirect);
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

    ~WebViewSignIn() override;

signals:
    void finished(const harbinet::WebViewSignIn::Outcome& outcome);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::string redirect_;
    QPointer<QWidget> window_;
    bool done_ = false;
};

} // namespace harbinet

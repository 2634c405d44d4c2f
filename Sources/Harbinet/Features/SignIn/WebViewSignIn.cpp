// The sign-in window of the sign-in process: the web view from the web-engine module, the caught
// redirect, the closed window and the time limit as its one outcome.
#include "Features/SignIn/WebViewSignIn.h"

#include "Features/SignIn/WebSignInModule.h"
#include "Store/CalendarStore.h"
#include "Sync/OAuth/RedirectMatch.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace harbinet {
namespace {

constexpr int signInLimitMs = 600'000;

// The sign-in profile's folder: beside the database, so the provider's cookies survive.
QString profileFolder() {
    return QString::fromStdString((CalendarStore::defaultPath().parent_path() / "SignIn").string());
}

} // namespace

WebViewSignIn::WebViewSignIn(std::string redirect) : redirect_(std::move(redirect)) {}

WebViewSignIn::~WebViewSignIn() {
    if (window_) {
        window_->removeEventFilter(this);
        window_->deleteLater();
    }
}

bool WebViewSignIn::catches(const QUrl& url) const {
    return redirectMatch::isRedirect(redirect_, url.toString(QUrl::FullyEncoded).toStdString());
}

void WebViewSignIn::finish(Outcome outcome) {
    if (done_) {
        return;
    }
    done_ = true;
    emit finished(outcome);
    if (window_) {
        window_->removeEventFilter(this); // closing it now is no cancellation
        window_->close();
    }
    deleteLater();
}

bool WebViewSignIn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        finish(Failed{false, "Sign-in was cancelled."});
    }
    return QObject::eventFilter(watched, event);
}

void WebViewSignIn::show(const QString& url) {
    const MakeWebSignInView makeView = webSignInModule::viewMaker();
    if (makeView == nullptr) {
        finish(Failed{false, "This build of Harbinet can't show the sign-in window."});
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Sign in to Microsoft"));
    window->resize(520, 680);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->installEventFilter(this);
    window_ = window;

    const QPointer<WebViewSignIn> self(this);
    WebSignInViewRequest request;
    request.window = window;
    request.storageFolder = profileFolder();
    request.url = QUrl(url);
    request.catches = [self](const QUrl& address) { return self && self->catches(address); };
    request.caught = [self](const QUrl& address) {
        if (self) {
            self->finish(Caught{address.toString(QUrl::FullyEncoded).toStdString()});
        }
    };
    request.failedToLoad = [self](const QString& error) {
        if (self) {
            self->finish(Failed{true, "Couldn't load Microsoft sign-in (" + error.toStdString() + ")."});
        }
    };
    makeView(request);

    window->show();
    window->raise();
    window->activateWindow();
    QTimer::singleShot(signInLimitMs, this, [this] { finish(Failed{false, "Sign-in timed out."}); });
}

} // namespace harbinet

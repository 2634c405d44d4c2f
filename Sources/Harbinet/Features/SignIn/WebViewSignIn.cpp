// The sign-in window over the web engine. Everything but `run` happens on the GUI thread; the
// calling worker waits on a small shared outcome and watches the application's stop switch.
#include "Features/SignIn/WebViewSignIn.h"

#include "Features/SignIn/WebSignInModule.h"
#include "Platform/StopSignal.h"
#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncError.h"
#include "Sync/Engine/SyncStopped.h"
#include "Sync/OAuth/RedirectMatch.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace harbinet {
namespace {

constexpr int signInLimitMs = 600'000;

QPointer<WebViewSignIn>& current() {
    static QPointer<WebViewSignIn> open;
    return open;
}

// The sign-in profile's folder: beside the database, so the provider's cookies survive.
QString profileFolder() {
    return QString::fromStdString((CalendarStore::defaultPath().parent_path() / "SignIn").string());
}

// What the waiting worker and the GUI thread share.
struct Waiting {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<WebViewSignIn::Outcome> outcome;
    QPointer<WebViewSignIn> signIn;

    void set(WebViewSignIn::Outcome value) {
        std::lock_guard lock(mutex);
        if (!outcome) {
            outcome = std::move(value);
        }
        ready.notify_all();
    }
};

SignInRedirect resultOf(const WebViewSignIn::Outcome& outcome, const std::string& redirect) {
    if (const auto* caught = std::get_if<WebViewSignIn::Caught>(&outcome)) {
        return SignInRedirect{caught->callback, redirect};
    }
    const auto& failed = std::get<WebViewSignIn::Failed>(outcome);
    throw failed.server ? SyncError::server(failed.text) : SyncError::unauthorized(failed.text);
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
    if (current() == this) {
        current() = nullptr;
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

SignInRedirect WebViewSignIn::run(const std::string& redirect, const std::string& url) {
    auto waiting = std::make_shared<Waiting>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiting, redirect, url] {
            if (current()) {
                current()->finish(Failed{false, "Sign-in was cancelled."});
            }
            auto* signIn = new WebViewSignIn(redirect);
            current() = signIn;
            waiting->signIn = signIn;
            connect(signIn, &WebViewSignIn::finished, signIn,
                    [waiting](const Outcome& outcome) { waiting->set(outcome); });
            signIn->show(QString::fromStdString(url));
        },
        Qt::QueuedConnection);

    std::unique_lock lock(waiting->mutex);
    while (!waiting->outcome) {
        if (StopSignal::application().stopped()) {
            lock.unlock();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waiting] {
                    if (waiting->signIn) {
                        waiting->signIn->finish(Failed{false, "Sign-in was cancelled."});
                    }
                },
                Qt::QueuedConnection);
            throw SyncStopped(SyncStopped::Reason::cancelled);
        }
        waiting->ready.wait_for(lock, std::chrono::milliseconds(200));
    }
    return resultOf(*waiting->outcome, redirect);
}

} // namespace harbinet

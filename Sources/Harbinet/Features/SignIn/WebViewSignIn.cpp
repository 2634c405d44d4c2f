// The sign-in window of the sign-in process: the web view from the web-engine module, the caught
// redirect, the closed window and the time limits as its one outcome.
#include "Features/SignIn/WebViewSignIn.h"

#include "App/Model/DatabaseOpening.h"
#include "App/Model/SignInContract.h"
#include "Features/SignIn/WebSignInModule.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cctype>
#include <string>

namespace harbinet {
namespace {

// The engine's network error numbers (its net_error_list) that the texts below tell apart.
enum NetError : int {
    timedOut = -7,
    connectionClosed = -100,
    connectionReset = -101,
    connectionRefused = -102,
    connectionAborted = -103,
    connectionFailed = -104,
    nameNotResolved = -105,
    internetDisconnected = -106,
    sslProtocolError = -107,
    addressInvalid = -108,
    addressUnreachable = -109,
    tunnelConnectionFailed = -111,
    sslVersionOrCipherMismatch = -113,
    connectionTimedOut = -118,
    proxyConnectionFailed = -130,
    nameResolutionFailed = -137,
    // The numbers are negative, so the "first" error is the lower bound of the range and the
    // "last" is the upper one.
    firstCertificateError = -299, // certificate errors are numbered -200 to -299
    lastCertificateError = -200,
    emptyResponse = -324,
};

// The sign-in profile's folder: beside the database, so the provider's cookies survive.
QString profileFolder() {
    return QString::fromStdString((databaseOpening::defaultDataFolder() / "SignIn").string());
}

// Titled, closable, resizable and maximisable; no minimise button.
constexpr Qt::WindowFlags windowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                        Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

} // namespace

WebViewSignIn::WebViewSignIn(std::string redirect, std::string serviceName, Limits limits)
    : redirect_(std::move(redirect)), serviceName_(std::move(serviceName)), limits_(limits) {
    pageLoadTimer_.setSingleShot(true);
    // The page limit ends the sign-in the same way as a timeout reported by the engine, so the
    // user reads the same sentence.
    connect(&pageLoadTimer_, &QTimer::timeout, this, [this] { failLoad(timedOut); });
}

WebViewSignIn::~WebViewSignIn() {
    // window_ is a QPointer: it is null once the closed window has been deleted, so nothing is
    // deleted twice. The filter goes first, so a later close can't reach this object.
    if (window_) {
        window_->removeEventFilter(this);
        window_->deleteLater();
    }
}

std::string WebViewSignIn::loadFailureText(int netError) {
    switch (netError) {
    case timedOut:
    case connectionTimedOut:
        return "The request timed out.";
    case connectionRefused:
    case connectionFailed:
    case addressInvalid:
    case addressUnreachable:
    case tunnelConnectionFailed:
    case proxyConnectionFailed:
        return "Could not connect to the server.";
    case nameNotResolved:
    case nameResolutionFailed:
        return "A server with the specified hostname could not be found.";
    case internetDisconnected:
        return "The Internet connection appears to be offline.";
    case connectionClosed:
    case connectionReset:
    case connectionAborted:
    case emptyResponse:
        return "The network connection was lost.";
    case sslProtocolError:
    case sslVersionOrCipherMismatch:
        return "A secure connection to the server could not be made.";
    default:
        break;
    }
    // Certificate errors are tested as a range after the switch: -202 lies between -299 and -200
    // and gets this text, while -324 was already answered above.
    if (netError >= firstCertificateError && netError <= lastCertificateError) {
        return "The certificate for this server is invalid.";
    }
    return "The page could not be loaded.";
}

bool WebViewSignIn::catches(const QUrl& url) const {
    // Compared in fully encoded form, the same form in which finish later receives the caught
    // address.
    return redirectMatch::isRedirect(redirect_, url.toString(QUrl::FullyEncoded).toStdString());
}

void WebViewSignIn::finish(Outcome outcome) {
    // The first outcome wins. The timers, the view's callbacks and the close event all end here,
    // and whichever comes later is dropped.
    if (done_) {
        return;
    }
    // Set before the signal and the close below, so a call to finish made from inside either of
    // them returns at once.
    done_ = true;
    pageLoadTimer_.stop();
    emit finished(outcome);
    if (window_) {
        window_->removeEventFilter(this); // closing it now is no cancellation
        window_->close();
    }
    // Deletion waits for the event loop, because finish may be running inside this object's own
    // timer or event filter.
    deleteLater();
}

void WebViewSignIn::failLoad(int netError) {
    // The reason is a sentence of its own ("Could not connect to the server."): it follows a
    // colon in small letters and ends the message with its own full stop.
    std::string reason = loadFailureText(netError);
    // front() needs a non-empty string. The cast to unsigned char keeps tolower defined for bytes
    // above 127. "The request timed out." becomes "Couldn't load <service> sign-in: the request
    // timed out."
    if (!reason.empty()) {
        reason.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(reason.front())));
    }
    finish(Failed{true, "Couldn't load " + serviceName_ + " sign-in: " + reason});
}

// Sees the window's close event before the window does and reports it as a cancellation. The event
// isn't consumed, so the window still closes.
bool WebViewSignIn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Close) {
        finish(Failed{false, "Sign-in was cancelled."});
    }
    return QObject::eventFilter(watched, event);
}

// Builds the window, hands the module its callbacks and starts the overall limit. Connect to
// finished before calling this: without a module the outcome is emitted before show returns.
void WebViewSignIn::show(const QString& url) {
    const MakeWebSignInView makeView = webSignInModule::viewMaker();
    if (makeView == nullptr) {
        finish(Failed{false, "This build of Harbinet can't show the sign-in window."});
        return;
    }
    auto* window = new QWidget(nullptr, windowFlags);
    // Closing also deletes the window, which clears window_.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Sign in to %1").arg(QString::fromStdString(serviceName_)));
    window->resize(520, 680);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres on the area free of panels. With 1920 by 1080 at the origin, the centre (959,
        // 539) less the window's own (259, 339) puts the corner at (700, 200).
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->installEventFilter(this);
    window_ = window;

    // The view keeps copies of these callbacks and belongs to the window, which may outlive this
    // object; the guarded pointer turns a late call into no action.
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
    request.loading = [self](bool loading) {
        if (self && loading) {
            // Starting a running timer restarts it, so each page load gets the full limit, not the
            // sign-in as a whole.
            self->pageLoadTimer_.start(self->limits_.pageLoad);
        } else if (self) {
            // A loaded page has no page limit: the user may take as long as the overall limit
            // allows to fill it in.
            self->pageLoadTimer_.stop();
        }
    };
    request.failedToLoad = [self](int netError) {
        if (self) {
            self->failLoad(netError);
        }
    };
    // The callbacks must be set by now, since the maker copies them and starts loading the page at
    // once. The returned view is not kept because the window owns it.
    makeView(request);

    window->show();
    window->raise();
    window->activateWindow();
    // Runs regardless of page loads. With this object as context, the call is dropped if the
    // object is deleted first.
    QTimer::singleShot(limits_.signIn, this, [this] { finish(Failed{false, "Sign-in timed out."}); });
}

} // namespace harbinet

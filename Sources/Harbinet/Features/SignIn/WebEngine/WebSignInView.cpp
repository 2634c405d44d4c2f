// The web-engine module: the sign-in's web view, its profile, and the navigation and load hooks.
// Built as a loadable module so the program does not link the web engine.
#include "Features/SignIn/WebSignInView.h"

#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWidget>

namespace harbinet {
namespace {

// ERR_ABORTED: the caught redirect and interrupted loads end this way; they are not failures.
constexpr int abortedLoad = -3;

// One profile for every sign-in, kept in the data folder so the provider's cookies survive
// between sign-ins. Its HTTP cache lives in memory and dies with the sign-in process: a
// provider's 302 to the redirect URI carries the authorization code, and without
// "Cache-Control: no-store" a disk cache keeps it. Older builds kept a disk cache in "Cache";
// it is removed.
QWebEngineProfile* signInProfile(const QString& folder) {
    static QWebEngineProfile* profile = [&folder] {
        QDir(folder + QStringLiteral("/Cache")).removeRecursively();
        auto* made = new QWebEngineProfile(QStringLiteral("SignIn"), QCoreApplication::instance());
        made->setPersistentStoragePath(folder);
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        return made;
    }();
    return profile;
}

bool isUnreachable(const QWebEngineLoadingInfo& info) {
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == abortedLoad) {
        return false;
    }
    const auto domain = info.errorDomain();
    return domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
           domain == QWebEngineLoadingInfo::CertificateErrorDomain ||
           domain == QWebEngineLoadingInfo::DnsErrorDomain;
}

QWidget* makeView(const WebSignInViewRequest& request) {
    auto* view = new QWebEngineView(request.window);
    auto* page = new QWebEnginePage(signInProfile(request.storageFolder), view);
    view->setPage(page);
    auto* layout = new QVBoxLayout(request.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);

    // Links, form posts and server redirects all pass here before anything loads.
    QObject::connect(
        page, &QWebEnginePage::navigationRequested, view,
        [view, catches = request.catches, caught = request.caught](QWebEngineNavigationRequest& navigation) {
            if (!navigation.isMainFrame() || !catches(navigation.url())) {
                return;
            }
            navigation.reject();
            view->setHtml(QStringLiteral(
                "<html><body style=\"font-family:sans-serif;text-align:center;padding-top:40vh\">"
                "Finishing sign-in\u2026</body></html>"));
            caught(navigation.url());
        });
    QObject::connect(
        page, &QWebEnginePage::loadingChanged, view,
        [failed = request.failedToLoad, loading = request.loading](const QWebEngineLoadingInfo& info) {
            loading(info.status() == QWebEngineLoadingInfo::LoadStartedStatus);
            if (isUnreachable(info)) {
                failed(info.errorCode());
            }
        });
    view->load(request.url);
    return view;
}

} // namespace
} // namespace harbinet

extern "C" Q_DECL_EXPORT QWidget* harbinetMakeWebSignInView(const harbinet::WebSignInViewRequest& request) {
    return harbinet::makeView(request);
}

// Loading the sign-in window's web-engine module. See WebSignInModule.h.
#include "Features/SignIn/WebSignInModule.h"

#include "App/UI/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace harbinet::webSignInModule {
namespace {

// Looks for the web-engine module in two folders, loads the first copy that offers the maker
// function, and keeps the answer for the rest of the run. isAvailable only asks whether a file
// exists, so it can be true while viewMaker still returns nullptr.
constexpr char moduleFile[] = "harbinet-web-sign-in.so";

QStringList existingPlaces() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList found;
    // The installed place comes first and wins when both exist: a program in /usr/bin gives
    // /usr/lib/harbinet before /usr/bin.
    for (const QString& folder : {programFolder + QStringLiteral("/../lib/harbinet"), programFolder}) {
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(moduleFile));
        if (QFileInfo::exists(path)) {
            found << path;
        }
    }
    return found;
}

MakeWebSignInView load() {
    for (const QString& path : existingPlaces()) {
        QLibrary library(path);
        // resolve loads the library when needed, so null means either a failed load or a missing
        // symbol; the next place is then tried.
        if (auto maker = reinterpret_cast<MakeWebSignInView>(library.resolve(makeWebSignInViewSymbol))) {
            return maker; // the library stays loaded for the rest of the run
        }
        appLog()->warn("The sign-in window's module could not be loaded: {}",
                       library.errorString().toStdString());
    }
    return nullptr;
}

} // namespace

bool isAvailable() {
    return !existingPlaces().isEmpty();
}

MakeWebSignInView viewMaker() {
    // Loaded once, on the first call; a failure is kept too and not retried.
    static const MakeWebSignInView maker = load();
    return maker;
}

} // namespace harbinet::webSignInModule

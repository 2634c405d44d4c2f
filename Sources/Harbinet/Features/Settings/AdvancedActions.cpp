// The Advanced tab's operations. See AdvancedActions.h.
#include "Features/Settings/AdvancedActions.h"

#include "App/Model/DataMaintenance.h"
#include "App/Model/HolidayChoice.h"
#include "App/Model/ModelServices.h"
#include "App/Preferences/Preferences.h"
#include "App/UI/AppLog.h"
#include "App/UI/AppLogFile.h"

#include <QSaveFile>
#include <QUrl>
#include <chrono>

namespace harbinet::advancedActions {

namespace {

constexpr double day = 86400.0;

double nowSeconds(const SettingsContext& context) {
    return secondsSinceEpoch(context.model.now());
}

} // namespace

void openDataFolder(const SettingsContext& context) {
    const auto folder = DataMaintenance(context.model).dataFolder();
    context.desktop->openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

bool loggingOn(const Preferences& prefs, double now) {
    return prefs.get(pref::debugLoggingUntil) > now;
}

void toggleLogging(const SettingsContext& context) {
    const double now = nowSeconds(context);
    const bool on = !loggingOn(context.prefs, now);
    context.prefs.set(pref::debugLoggingUntil, on ? now + day : 0.0);
    appLog()->info(on ? "Debug logging on for 24 hours" : "Debug logging off");
}

void exportLogs(const SettingsContext& context) {
    const auto since = std::chrono::system_clock::time_point(context.model.now().time_since_epoch()) -
                       std::chrono::hours(24);
    const std::string lines = appLogFile::linesSince(context.places.logFolder, since);
    if (lines.empty()) {
        // An empty file would look like an export that failed.
        context.desktop->inform(QStringLiteral("Nothing to export"),
                                QStringLiteral("Harbinet logged nothing in the last 24 hours."));
        return;
    }
    const auto chosen = context.desktop->chooseSaveFile(QStringLiteral("Harbinet Logs.txt"));
    if (!chosen) {
        return;
    }
    QSaveFile file(*chosen);
    // The log names accounts and servers and is kept 0600 itself: its export is as private,
    // whatever the umask or the permissions of a file it replaces. The temporary file is
    // narrowed before a byte is written and keeps its permissions when it takes the name.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(lines.data(), static_cast<qint64>(lines.size())) != static_cast<qint64>(lines.size()) ||
        !file.commit()) {
        context.desktop->alert(QStringLiteral("Couldn't export logs"), file.errorString());
        return;
    }
    context.desktop->revealFile(*chosen);
}

void resetSettings(const SettingsContext& context) {
    context.prefs.resetAll();
    context.prefs.remove(pref::panelFrames);
    // The holiday countries are chosen at start when none are: without them the panel would
    // show no holiday until the next start.
    holidayChoice::fillDefault(context.prefs, context.model.holidayFolder());
    if (context.effects.applyPanelSettings) {
        context.effects.applyPanelSettings();
    }
    if (context.effects.scheduleRebuild) {
        context.effects.scheduleRebuild(false);
    }
    if (context.effects.registerHotKey) {
        context.effects.registerHotKey();
    }
}

} // namespace harbinet::advancedActions

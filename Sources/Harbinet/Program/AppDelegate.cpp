// Launch and quit sequence. See AppDelegate.h.
#include "Program/AppDelegate.h"

#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Program/LaunchMode.h"

namespace harbinet {
AppDelegate::AppDelegate(Preferences& prefs, Services services)
    : prefs_(prefs), services_(std::move(services)) {}

void AppDelegate::launch(const QStringList& arguments) {
    // The panel comes first, drawn from the index the last run stored; the rest starts once it
    // is on screen, so nothing the first paint does not need keeps the user waiting.
    if (prefs_.get(pref::calendarShowing) || launchMode::asksToShow(arguments)) {
        services_.showCalendar();
    }
    if (!prefs_.get(pref::welcomeShown)) {
        prefs_.set(pref::welcomeShown, true);
        services_.showCalendar();
    }
    services_.afterFirstPaint([this] {
        services_.setUpTray();
        services_.startModel();
        services_.setUpAlarms();
        services_.registerHotKey([this] { togglePanel(); });
    });
}

void AppDelegate::togglePanel() {
    if (services_.panelVisible()) {
        services_.hideCalendar();
    } else {
        services_.showCalendar();
    }
}

void AppDelegate::reopen() {
    services_.showCalendar();
}

void AppDelegate::willTerminate() {
    if (services_.panelExists()) {
        services_.savePanelFrame();
    }
    prefs_.set(pref::calendarShowing, services_.panelVisible());
    prefs_.sync();
}

} // namespace harbinet

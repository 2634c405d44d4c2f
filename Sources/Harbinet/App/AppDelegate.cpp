// Launch and quit sequence. See AppDelegate.h.
#include "App/AppDelegate.h"

#include "App/LaunchMode.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"

namespace harbinet {
// Runs the launch and quit steps through the callbacks in Services, so it holds no window or model
// itself. launch starts the model before the alarms, and willTerminate stores whether the panel is
// visible, which the next launch reads to decide whether to show it.
AppDelegate::AppDelegate(Preferences& prefs, Services services)
    : prefs_(prefs), services_(std::move(services)) {}

void AppDelegate::launch(const QStringList& arguments) {
    services_.startModel();
    services_.setUpAlarms();
    services_.registerHotKey([this] { togglePanel(); });
    if (prefs_.get(pref::calendarShowing) || launchMode::asksToShow(arguments)) {
        services_.showCalendar();
    }
    // The flag is set before showing, so this happens on one launch only.
    if (!prefs_.get(pref::welcomeShown)) {
        prefs_.set(pref::welcomeShown, true);
        services_.showCalendar();
    }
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
    // Must run while the panel still exists and is not yet hidden, or false would be stored.
    prefs_.set(pref::calendarShowing, services_.panelVisible());
    prefs_.sync();
}

} // namespace harbinet

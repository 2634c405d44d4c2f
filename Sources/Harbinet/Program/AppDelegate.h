// The launch and quit sequence of the application: what starts in which order, whether the
// panel shows at launch, and what is remembered at quit.
//
// Launch, after the render and self-test hand-over has declined: the panel is shown when it was
// showing at the last quit ("CalendarShowing"), when "--show" is among the arguments, or on the
// first launch ("WelcomeShown"); once it has been painted (or at once when it is not shown) the
// tray icon is set up, the model starts, the alarm scheduler is set up and the hot key gets the
// panel toggle and is registered. Quit saves the panel's frame and whether it was showing.
//
// The services are functions so the order can be checked with fakes; Application wires the
// real ones.
#pragma once

#include <QStringList>
#include <functional>

namespace harbinet {

class Preferences;

class AppDelegate final {
public:
    struct Services {
        // Runs the action once the panel's first paint is done, or soon when no panel shows.
        std::function<void(std::function<void()> action)> afterFirstPaint;
        std::function<void()> setUpTray;
        std::function<void()> startModel;
        std::function<void()> setUpAlarms;
        // Gives the hot key its action (replacing any earlier one) and registers it.
        std::function<void(std::function<void()> action)> registerHotKey;
        std::function<void()> showCalendar;
        std::function<void()> hideCalendar;
        // Whether the panel exists and is on screen.
        std::function<bool()> panelVisible;
        // Whether the panel exists at all (it is made on first showing).
        std::function<bool()> panelExists;
        std::function<void()> savePanelFrame;
    };

    AppDelegate(Preferences& prefs, Services services);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void launch(const QStringList& arguments);
    // Hides the panel when it is visible, else shows it (the hot key and the tray icon).
    void togglePanel();
    // Another launch asked for the panel ("--show" through the instance socket).
    void reopen();
    void willTerminate();

private:
    Preferences& prefs_;
    Services services_;
};

} // namespace harbinet

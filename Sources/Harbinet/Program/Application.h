// The running application: the model, the windows, the alarm scheduler, the hot key, the
// tray icon and the instance socket, wired together, started in order and taken down
// cleanly at quit.
//
// The application has no taskbar entry and does not end when its last window closes: the
// panel and the other windows are tool windows, the tray icon is the way in, and the program
// ends through the tray's Quit or a SIGTERM or SIGINT (a session ending), which run the same
// quit path.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace harbinet {

class AlarmScheduler;
class AppDelegate;
class AppModel;
class AppMonthModel;
class FreedesktopNotifications;
class GlobalHotKey;
class ModelLifecycle;
class SingleInstance;
class TrayIcon;
class TrayPopup;
class WindowManager;

class Application final : public QObject {
    Q_OBJECT

public:
    // The whole program: the render and self-test hand-over, the single instance, the run and
    // the quit. Returns the exit status.
    static int run(int argc, char** argv);

    // Wires everything to `model`, which must outlive the application.
    Application(QStringList arguments, AppModel& model, QObject* parent = nullptr);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Starts everything in order (see AppDelegate) and hooks the instance socket's requests.
    void launch(SingleInstance* instance);
    // Saves the panel state and stops the timers, the alarm timer and the hot key; the model
    // goes in the destructor.
    // Ends the event loop with the windows as they are; the quit then runs prepareQuit().
    static void quit();
    void prepareQuit();

private:
    // How long the rest of the start waits for the panel's first paint at most.
    static constexpr int firstPaintPatience = 2000; // ms

    void afterFirstPaint(std::function<void()> action);
    void setUpTray();
    void warnAboutDatabase();
    // The model went back from the fallback to the configured database: the lifecycle wires the
    // new store, and the tray's note about the fallback goes.
    void databaseReplaced();
    void registerSettings();
    void fillPanel();

    QStringList arguments_;
    AppModel& model_;
    std::unique_ptr<AppMonthModel> monthModel_; // the model as the panel's month view sees it
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<FreedesktopNotifications> notifications_;
    std::unique_ptr<AlarmScheduler> alarms_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<ModelLifecycle> lifecycle_;
    std::unique_ptr<TrayIcon> tray_;
    TrayPopup* popup_ = nullptr; // a top-level window without a parent: deleted with the application
    std::unique_ptr<AppDelegate> delegate_;
    bool quitPrepared_ = false;
};

} // namespace harbinet

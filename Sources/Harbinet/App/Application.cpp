// The application's wiring, start and quit. See Application.h.
#include "App/Application.h"

#include "App/Alarms/AlarmScheduler.h"
#include "App/AppDelegate.h"
#include "App/UI/AppLog.h"
#include "App/Model/AppModel.h"
#include "App/Alarms/FreedesktopNotifications.h"
#include "App/Desktop/GlobalHotKey.h"
#include "App/LaunchMode.h"
#include "App/ModelLifecycle.h"
#include "App/ModelOptions.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Preferences/Preferences.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Desktop/SingleInstance.h"
#include "App/Shell/TrayIcon.h"
#include "App/Shell/WindowManager.h"
#include "Features/Month/AppMonthModel.h"
#include "Features/Month/MonthContext.h"
#include "Features/Month/MonthWindowView.h"
#include "Features/Day/DayWindows.h"
#include "Features/Editor/EventEditorView.h"
#include "Features/Lists/ListWindows.h"
#include "Features/Print/Printing.h"
#include "Features/MenuBar/ToolbarMenus.h"
#include "Features/MenuBar/TrayPopup.h"
#include "Platform/StopSignal.h"
#include "Store/CalendarStore.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace harbinet {
namespace {

// SIGTERM and SIGINT end the event loop through a socket pair, so the quit runs as normal code
// on the GUI thread and not inside the signal handler.
int signalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

void installQuitSignals(QObject* context) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        Application::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int Application::run(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // The modes take over before anything else starts: no window, no sync, no instance socket.
    if (auto request = launchMode::requested(arguments)) {
        std::optional<std::string> dbPath;
        if (const char* path = std::getenv("HBT_DB_PATH"); path != nullptr && *path != '\0') {
            dbPath = path;
        }
        return launchMode::run(*request, dbPath, argc, argv, std::cout, std::cerr);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harbinet"));
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (instance.handOverShow()) {
        return 0;
    }
    instance.listen();
    installQuitSignals(&app);

    // The model outlives everything wired to it; its destructor stops the syncs under way, joins
    // the worker and rebuild threads and closes the store.
    AppModel model(installedModelOptions());
    int status = 0;
    {
        Application application(arguments, model);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &application, &Application::prepareQuit);
        application.launch(&instance);
        status = QApplication::exec();
        application.prepareQuit();
    }
    return status;
}

Application::Application(QStringList arguments, AppModel& model, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), model_(model) {
    Preferences& prefs = model_.preferences();
    monthModel_ = std::make_unique<AppMonthModel>(model_);
    windows_ = std::make_unique<WindowManager>(prefs);
    connect(windows_.get(), &WindowManager::panelKeyStateChanged, &model_, &AppModel::setPanelIsKey);
    connect(windows_.get(), &WindowManager::panelCommand, this, [this](panelLogic::Command command) {
        switch (command) {
        case panelLogic::Command::Today:
            model_.setMonth(model_.zone().startOfDay(model_.now()));
            model_.reloadVisible();
            break;
        case panelLogic::Command::PreviousMonth:
            model_.shiftMonth(-1);
            break;
        case panelLogic::Command::NextMonth:
            model_.shiftMonth(1);
            break;
        default:
            break;
        }
    });
    connect(windows_.get(), &WindowManager::calendarShowingChanged, this, [this](bool showing) {
        if (showing) {
            fillPanel();
        }
    });

    notifications_ = std::make_unique<FreedesktopNotifications>();
    alarms_ = std::make_unique<AlarmScheduler>(
        model_, *notifications_,
        AlarmScheduler::Windows{
            [this] { windows_->showAlarms(); },
            [this](const CalendarEvent& event, Instant start) { windows_->showEditor(event, start); }});
    registerListWindows(*windows_, model_, *alarms_);
    registerEditorWindow(*windows_, model_, prefs);
    registerDayWindows(MonthContext{*monthModel_, prefs, *windows_}, [this] { return model_.store().categories(); });
    registerPrinting(MonthContext{*monthModel_, prefs, *windows_});
    hotKey_ = std::make_unique<GlobalHotKey>(prefs);
    lifecycle_ = std::make_unique<ModelLifecycle>(ModelLifecycle::forModel(model_, alarms_.get()));

    delegate_ = std::make_unique<AppDelegate>(
        prefs, AppDelegate::Services{
                   [this] { lifecycle_->start(); },
                   [this] { alarms_->setUp(); },
                   [this](std::function<void()> action) {
                       hotKey_->disconnect(this);
                       connect(hotKey_.get(), &GlobalHotKey::pressed, this, std::move(action));
                       hotKey_->registerHotKey();
                   },
                   [this] { windows_->showCalendar(); },
                   [this] { windows_->hideCalendar(); },
                   [this] { return windows_->panel() != nullptr && windows_->panel()->isVisible(); },
                   [this] { return windows_->panel() != nullptr; },
                   [this] { windows_->panel()->saveFrame(); },
               });
}

Application::~Application() {
    prepareQuit();
    // Windows first: their views may read the model; then the parts that hold on to it.
    delete popup_;
    tray_.reset();
    windows_.reset();
    monthModel_.reset();
    lifecycle_.reset();
    hotKey_.reset();
    alarms_.reset();
    notifications_.reset();
    delegate_.reset();
}

void Application::launch(SingleInstance* instance) {
    tray_ = std::make_unique<TrayIcon>();
    tray_->setToday([this] {
        const DayKey today = DayKey::from(model_.now(), model_.zone());
        return QDate(today.year(), today.month(), today.day());
    });
    // The tray popup is the way in: a click opens it next to the icon.
    popup_ = new TrayPopup(model_, *windows_);
    popup_->setQuitAction([] { Application::quit(); });
    // The update link checks in or downloads the newer build; the file is only shown, never run.
    popup_->setUpdateAction([this] { model_.updateClicked(); });
    popup_->attachTo(*tray_);
    tray_->refresh();
    tray_->show();

    if (instance != nullptr) {
        connect(instance, &SingleInstance::showRequested, this, [this] { delegate_->reopen(); });
    }
    delegate_->launch(arguments_);
    if (model_.runsOnFallback()) {
        QTimer::singleShot(0, this, &Application::warnAboutFallback);
    }
}

void Application::quit() {
    // exit(), not quit(): Qt 6's quit() first closes every window, and the panel's visibility
    // must still be there for the quit to record it ("CalendarShowing").
    QCoreApplication::exit(0);
}

void Application::prepareQuit() {
    if (quitPrepared_) {
        return;
    }
    quitPrepared_ = true;
    delegate_->willTerminate();
    windows_->saveWindowFrames();
    lifecycle_->stop();
    hotKey_->unregisterHotKey();
    notifications_->setActionHandler({});
    // Syncs under way end at once instead of finishing their requests and retry pauses, so
    // the engine's shutdown below does not keep the quitting application waiting.
    StopSignal::application().stop();
    HTTP::abortAll();
    model_.engine().shutdown();
    model_.rebuildScheduler().waitIdle();
}

void Application::warnAboutFallback() {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Harbinet"),
                                QStringLiteral("Harbinet couldn't open its database."));
    box->setTextFormat(Qt::PlainText);
    // The failure text comes from SQLite and the file system: plain text, never markup.
    box->setInformativeText(
        QStringLiteral("It is using a temporary database for now: changes made in this session are lost when "
                       "Harbinet quits.\n\n") +
        QString::fromStdString(model_.databaseFailure()));
    box->setTextFormat(Qt::PlainText); // again: older Qt copies the format to the informative label only here
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void Application::fillPanel() {
    PinnedPanel* panel = windows_->panel();
    if (panel == nullptr || panel->content() != nullptr) {
        return;
    }
    const MonthContext context{*monthModel_, model_.preferences(), *windows_};
    auto* view = new MonthWindowView(context);
    new ToolbarMenus(*view->toolbar(), context, ToolbarMenus::appHooks(model_)); // owned by the toolbar
    panel->setContent(view);
}

} // namespace harbinet

// The application's wiring, start and quit. See Application.h.
#include "Program/Application.h"

#include "App/Alarms/AlarmScheduler.h"
#include "App/Alarms/FreedesktopNotifications.h"
#include "App/Desktop/DesktopAppearance.h"
#include "App/Desktop/GlobalHotKey.h"
#include "App/Desktop/SingleInstance.h"
#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/UpdateController.h"
#include "App/Month/AppMonthModel.h"
#include "App/Month/MonthContext.h"
#include "App/Preferences/Preferences.h"
#include "App/Shell/PinnedPanel.h"
#include "App/Shell/TrayIcon.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/AlertTexts.h"
#include "App/UI/AppLog.h"
#include "App/UI/AppLogFile.h"
#include "App/UI/DisplayLocale.h"
#include "App/UI/StartupTrace.h"
#include "Features/Day/DayWindows.h"
#include "Features/Editor/EditorState.h"
#include "Features/Editor/EditorWindows.h"
#include "Features/Lists/ListWindows.h"
#include "Features/Month/MonthWindowView.h"
#include "Features/Month/ToolbarMenus.h"
#include "Features/Settings/AutostartEntry.h"
#include "Features/Settings/QtSettingsDesktop.h"
#include "Features/Settings/SettingsWindow.h"
#include "Features/Tray/TrayPopup.h"
#include "Platform/StopSignal.h"
#include "Program/AppDelegate.h"
#include "Program/InstalledModelOptions.h"
#include "Program/LaunchMode.h"
#include "Program/ModelLifecycle.h"
#include "Program/Print/Printing.h"
#include "Program/QuitSignals.h"
#include "Store/CalendarStore.h"
#include "Store/DatabaseLock.h"
#include "Sync/Engine/SyncEngine.h"
#include "Sync/Transport/HTTP.h"
#include "Util/Calendar.h"
#include "Util/DayKey.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <iostream>
#include <memory>
#include <thread>
#include <utility>

namespace harbinet {
namespace {

// Debug lines go to the log while "DebugLoggingUntil" lies ahead, and stop by themselves when
// that moment passes.
void followDebugLogging(Preferences& prefs, QObject* context) {
    auto* expiry = new QTimer(context);
    expiry->setSingleShot(true);
    const auto apply = [&prefs, expiry] {
        const double remaining = prefs.get(pref::debugLoggingUntil) - secondsSinceEpoch(currentInstant());
        appLogFile::setDebug(remaining > 0);
        expiry->stop();
        if (remaining > 0) {
            expiry->start(static_cast<int>(std::min(remaining * 1000.0 + 1000.0, 86400.0 * 1000.0)));
        }
    };
    QObject::connect(expiry, &QTimer::timeout, context, apply);
    QObject::connect(&prefs, &Preferences::changed, context, [apply](const QString& key) {
        if (key == pref::debugLoggingUntil) {
            apply();
        }
    });
    apply();
}

// Says that another process owns the database and nothing was opened. Plain text: the path may
// hold any character.
void tellOpenElsewhere(const std::filesystem::path& database) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Harbinet"),
                    QStringLiteral("Harbinet is already open with this calendar."));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(
        QStringLiteral("Another copy of Harbinet (in another session of yours, say) is using the calendar "
                       "database %1, and it didn't answer here. Only one copy may use the database at a time, "
                       "so this one opened nothing. Use the other copy, or quit it and start Harbinet again.")
            .arg(QFile::decodeName(database.c_str())));
    box.exec();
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

    startupTrace::mark("main");
    // The zone database is read while the application object is made, the font configuration
    // until the first window: the model's first look at the local zone, and the panel's first
    // text, would otherwise wait for them. Loading the font configuration is most of the cost of
    // the first text a process measures; once loaded, Qt's own call finds it done (a call made
    // meanwhile would load it a second time, not wrongly).
    std::jthread zones(&Calendar::loadZoneDatabase);
    std::jthread fonts([] { FcInit(); });
    QApplication app(argc, argv);
    zones.join();
    startupTrace::mark("application object");
    QApplication::setApplicationName(QStringLiteral("Harbinet"));
    QApplication::setQuitOnLastWindowClosed(false);
    displayLocale::install();

    SingleInstance instance;
    if (instance.handOverShow()) {
        return 0;
    }
    // One process per database, whichever runtime folder its instance socket is in: a second
    // one would store every pulled event again and send new ones to the services twice. The
    // owner is asked to show itself; when it cannot be reached, nothing is opened.
    const std::filesystem::path database = CalendarStore::configuredPath();
    const DatabaseLock databaseLock(database, QFile::encodeName(instance.socketPath()).toStdString());
    if (databaseLock.state() == DatabaseLock::State::heldElsewhere) {
        if (SingleInstance::handOverShowTo(QFile::decodeName(databaseLock.ownerAddress().c_str()))) {
            return 0;
        }
        tellOpenElsewhere(database);
        return 1;
    }
    instance.listen();
    quitSignals::install(&app, [] { Application::quit(); });
    appLogFile::install(appLogFile::defaultFolder());

    // The model outlives everything wired to it; its destructor stops the syncs under way, joins
    // the worker and rebuild threads and closes the store.
    startupTrace::mark("instance socket and log");
    AppModel model(installedModelOptions());
    startupTrace::mark("model opened");
    followDebugLogging(model.services().preferences(), &app);
    int status = 0;
    fonts.join();
    {
        Application application(arguments, model);
        startupTrace::mark("windows registered");
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &application, &Application::prepareQuit);
        application.launch(&instance);
        status = QApplication::exec();
        application.prepareQuit();
    }
    return status;
}

Application::Application(QStringList arguments, AppModel& model, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), model_(model) {
    Preferences& prefs = model_.services().preferences();
    monthModel_ = std::make_unique<AppMonthModel>(model_);
    windows_ = std::make_unique<WindowManager>(prefs);
    connect(windows_.get(), &WindowManager::panelKeyStateChanged, &model_.shownMonth(),
            &ShownMonth::setPanelIsKey);
    connect(windows_.get(), &WindowManager::panelCommand, this, [this](panelLogic::Command command) {
        switch (command) {
        case panelLogic::Command::Today:
            model_.shownMonth().setMonth(model_.services().zone().startOfDay(model_.services().now()));
            model_.shownMonth().reloadVisible();
            break;
        case panelLogic::Command::PreviousMonth:
            model_.shownMonth().shiftMonth(-1);
            break;
        case panelLogic::Command::NextMonth:
            model_.shownMonth().shiftMonth(1);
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
        model_.services(), model_.alarms(), *notifications_,
        AlarmScheduler::Windows{
            // Alarms coming due leave the keyboard where the user is typing.
            [this] { windows_->showAlarms(false); },
            [this](const CalendarEvent& event, Instant start) { windows_->showEditor(event, start); }});
    registerListWindows(*windows_, model_, *alarms_);
    registerEditorWindow(*windows_, model_, prefs);
    registerDayWindows(MonthContext{*monthModel_, prefs, *windows_},
                       [this] { return model_.services().store().categories(); });
    registerPrinting(MonthContext{*monthModel_, prefs, *windows_});
    hotKey_ = std::make_unique<GlobalHotKey>(prefs);
    registerSettings();
    lifecycle_ = std::make_unique<ModelLifecycle>(ModelLifecycle::forModel(model_, alarms_.get()));
    connect(&model_.services(), &ModelServices::storeReplaced, this, &Application::databaseReplaced);

    delegate_ = std::make_unique<AppDelegate>(
        prefs,
        AppDelegate::Services{
            .afterFirstPaint = [this](std::function<void()> action) { afterFirstPaint(std::move(action)); },
            .setUpTray =
                [this] {
                    setUpTray();
                    startupTrace::mark("tray set up");
                },
            .startModel =
                [this] {
                    lifecycle_->start();
                    startupTrace::mark("model started");
                },
            // In a turn of its own: with hundreds of alarms due, the tray and the model's start
            // before it and the alarms after it each keep the panel waiting once, not together.
            .setUpAlarms =
                [this] {
                    QTimer::singleShot(0, this, [this] {
                        notifications_->start();
                        alarms_->setUp();
                        startupTrace::mark("alarms set up");
                    });
                },
            .registerHotKey =
                [this](std::function<void()> action) {
                    hotKey_->disconnect(this);
                    connect(hotKey_.get(), &GlobalHotKey::pressed, this, std::move(action));
                    hotKey_->registerHotKey();
                },
            .showCalendar = [this] { windows_->showCalendar(); },
            .hideCalendar = [this] { windows_->hideCalendar(); },
            .panelVisible = [this] { return windows_->panel() != nullptr && windows_->panel()->isVisible(); },
            .panelExists = [this] { return windows_->panel() != nullptr; },
            .savePanelFrame = [this] { windows_->panel()->saveFrame(); },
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
    if (instance != nullptr) {
        connect(instance, &SingleInstance::showRequested, this, [this] { delegate_->reopen(); });
    }
    // The first paint shows the index the last run stored; a rebuild replaces it when it commits.
    model_.shownMonth().reloadVisible();
    startupTrace::mark("visible days read");
    delegate_->launch(arguments_);
    startupTrace::mark("launched");
    if (!model_.services().databaseNotice().message.empty()) {
        QTimer::singleShot(0, this, &Application::warnAboutDatabase);
    }
    connect(&model_.services(), &ModelServices::databaseNoticeChanged, this, [this] {
        warnAboutDatabase();
        if (tray_) {
            tray_->setNotice(QString::fromStdString(model_.services().databaseNotice().indicator));
        }
    });
}

void Application::afterFirstPaint(std::function<void()> action) {
    // Runs once: at the panel's first paint, or at the latest after a short wait, so a panel
    // that is never painted (on another workspace, say) does not hold the rest of the start.
    auto once = std::make_shared<std::function<void()>>(std::move(action));
    const auto run = [this, once] {
        if (*once) {
            // The database's integrity check reads the whole file, so it waits for the first
            // paint; everything that may write (syncs, the rebuild, alarm answers) waits for it.
            model_.checkDatabase([this, work = std::exchange(*once, nullptr),
                                  warned = !model_.services().databaseNotice().message.empty()] {
                if (!warned && !model_.services().databaseNotice().message.empty()) {
                    warnAboutDatabase();
                }
                work();
                startupTrace::mark("started after first paint");
            });
        }
    };
    PinnedPanel* panel = windows_->panel();
    if (panel == nullptr || !panel->isVisible()) {
        QTimer::singleShot(0, this, run);
        return;
    }
    connect(panel, &PinnedPanel::firstPainted, this, run, Qt::SingleShotConnection);
    QTimer::singleShot(firstPaintPatience, this, run);
}

void Application::setUpTray() {
    tray_ = std::make_unique<TrayIcon>();
    tray_->setToday([this] {
        const DayKey today = DayKey::from(model_.services().now(), model_.services().zone());
        return QDate(today.year(), today.month(), today.day());
    });
    // The page reads on the panel of the desktop's light or dark scheme, and follows a switch.
    auto* appearance = new DesktopAppearance(tray_.get());
    tray_->setColorScheme(appearance->colorScheme());
    QObject::connect(appearance, &DesktopAppearance::colorSchemeChanged, tray_.get(),
                     &TrayIcon::setColorScheme);
    // The tray popup is the way in: a click opens it next to the icon.
    popup_ = new TrayPopup(TrayPopup::Model{.state = model_.services(),
                                            .month = model_.shownMonth(),
                                            .sources = model_.sources(),
                                            .updates = model_.updates(),
                                            .monthViews = *monthModel_},
                           *windows_);
    popup_->setQuitAction([] { Application::quit(); });
    // The update link checks in or downloads the newer build; the file is only shown, never run.
    popup_->setUpdateAction([this] { model_.updates().buttonClicked(); });
    popup_->attachTo(*tray_);
    tray_->refresh();
    tray_->show();
    // The lasting note while on the fallback.
    tray_->setNotice(QString::fromStdString(model_.services().databaseNotice().indicator));
}

void Application::databaseReplaced() {
    lifecycle_->storeReplaced();
    if (tray_) {
        tray_->setNotice(QString::fromStdString(model_.services().databaseNotice().indicator));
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
    model_.services().engine().shutdown();
    // A rebuild under way is stopped, not waited for: the index of the last one stays.
    model_.services().rebuildScheduler().stop();
}

void Application::registerSettings() {
    SettingsEffects effects;
    effects.reloadVisible = [this] { model_.shownMonth().reloadVisible(); };
    effects.scheduleRebuild = [this](bool immediately) { model_.services().scheduleRebuild(immediately); };
    effects.applyPanelSettings = [this] {
        if (windows_->panel() != nullptr) {
            windows_->panel()->applySettings();
        }
    };
    effects.placePanelFirst = [this] {
        if (windows_->panel() != nullptr) {
            windows_->panel()->firstPlacement();
        }
    };
    effects.rescheduleAlarms = [this] { alarms_->reschedule(); };
    effects.registerHotKey = [this] { hotKey_->registerHotKey(); };
    SettingsPlaces places;
    places.autostartEntry = autostartEntry::defaultPath();
    places.program = QCoreApplication::applicationFilePath().toStdString();
    places.logFolder = appLogFile::defaultFolder();
    places.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
    registerSettingsWindow(*windows_,
                           SettingsContext{model_.services(), model_.sources(), model_.updates(),
                                           model_.services().preferences(), std::move(effects),
                                           std::make_shared<QtSettingsDesktop>(), std::move(places),
                                           [] { return EditorState::zones(Calendar::current().zoneId()); }});
}

void Application::warnAboutDatabase() {
    const databaseOpening::Notice& notice = model_.services().databaseNotice();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Harbinet"),
                                QString::fromStdString(notice.message));
    // The texts name files, which may hold any character: plain text, never markup.
    setAlertTexts(*box, QString::fromStdString(notice.message), QString::fromStdString(notice.informative));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void Application::fillPanel() {
    PinnedPanel* panel = windows_->panel();
    if (panel == nullptr || panel->content() != nullptr) {
        return;
    }
    const MonthContext context{*monthModel_, model_.services().preferences(), *windows_};
    startupTrace::mark("panel shown");
    auto* view = new MonthWindowView(context);
    ToolbarMenus::Hooks hooks = ToolbarMenus::appHooks(model_.services(), model_.sources());
    hooks.quit = [] { Application::quit(); };
    new ToolbarMenus(*view->toolbar(), context, std::move(hooks)); // owned by the toolbar
    panel->setContent(view);
    startupTrace::mark("panel content built");
}

} // namespace harbinet

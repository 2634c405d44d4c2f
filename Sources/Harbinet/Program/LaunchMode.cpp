// Render and self-test hand-over. See LaunchMode.h.
#include "Program/LaunchMode.h"

#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Model/RebuildScheduler.h"
#include "App/Model/ShownMonth.h"
#include "App/Month/AppMonthModel.h"
#include "App/Shell/WindowManager.h"
#include "App/UI/AppLogFile.h"
#include "App/UI/DisplayLocale.h"
#include "Features/Editor/EditorState.h"
#include "Features/Settings/AutostartEntry.h"
#include "Features/Settings/QtSettingsDesktop.h"
#include "Features/Settings/SettingsWindow.h"
#include "Program/InstalledModelOptions.h"
#include "Program/Modes/ModeAlerts.h"
#include "Program/Modes/ModePrompts.h"
#include "Program/Modes/ModeViews.h"
#include "Program/Modes/RenderMode.h"
#include "Program/Modes/SelfTest.h"
#include "Secrets/MemorySecretStore.h"

#include <QApplication>

namespace harbinet::launchMode {
namespace {

std::optional<std::string> folderAfter(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0 || at + 1 >= arguments.size()) {
        return std::nullopt;
    }
    return arguments.at(at + 1).toStdString();
}

// Pictures come out the same on every machine: the offscreen platform unless one is named,
// one pixel per point, and the Fusion style.
void prepareOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

// The settings window as the pictures and checks see it: its views read the model and the
// preferences; nothing in these modes clicks, so its effects on the panel, the alarms and the
// hot key (none of which run here) do nothing.
void registerSettingsViews(WindowManager& windows, AppModel& model) {
    SettingsEffects effects;
    effects.reloadVisible = [&model] { model.shownMonth().reloadVisible(); };
    effects.scheduleRebuild = [&model](bool immediately) { model.services().scheduleRebuild(immediately); };
    effects.applyPanelSettings = [] {};
    effects.placePanelFirst = [] {};
    effects.rescheduleAlarms = [] {};
    effects.registerHotKey = [] {};
    SettingsPlaces places;
    places.autostartEntry = autostartEntry::defaultPath();
    places.program = QCoreApplication::applicationFilePath().toStdString();
    places.logFolder = appLogFile::defaultFolder();
    places.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
    registerSettingsWindow(windows,
                           SettingsContext{model.services(), model.sources(), model.updates(),
                                           model.services().preferences(), std::move(effects),
                                           std::make_shared<QtSettingsDesktop>(), std::move(places),
                                           [] { return EditorState::zones(Calendar::current().zoneId()); }});
}

int runMode(const Request& request, std::ostream& out, std::ostream& err) {
    AppModel::Options options = installedModelOptions();
    // The modes sign nobody in: they never touch the user's keyring.
    options.secrets = std::make_shared<MemorySecretStore>();
    options.alerts = std::make_shared<ModeAlerts>(err);
    AppModel model(std::move(options));
    AppMonthModel monthModel(model);
    WindowManager windows(model.services().preferences());
    ModePrompts prompts;
    // The settings pictures are drawn through the window manager's settings factory, which
    // is registered here as in the running application.
    registerSettingsViews(windows, model);
    const ModeViews views{model, monthModel, windows, prompts};

    const int status = request.mode == Mode::render ? renderMode::run(views, request.folder, out, err)
                                                    : selfTest::run(views, request.folder, out, err);
    model.services().rebuildScheduler().waitIdle();
    model.services().waitForBackgroundWork();
    return status;
}

} // namespace

std::optional<Request> requested(const QStringList& arguments) {
    if (auto folder = folderAfter(arguments, QStringLiteral("--render"))) {
        return Request{Mode::render, *folder};
    }
    if (auto folder = folderAfter(arguments, QStringLiteral("--self-test"))) {
        return Request{Mode::selfTest, *folder};
    }
    return std::nullopt;
}

int refuseWithoutDatabase(const Request& request, std::ostream& out) {
    out << (request.mode == Mode::render ? "--render" : "--self-test") << " needs HBT_DB_PATH" << std::endl;
    return 2;
}

int run(const Request& request, const std::optional<std::string>& dbPath, int& argc, char** argv,
        std::ostream& out, std::ostream& err) {
    if (!dbPath || dbPath->empty()) {
        return refuseWithoutDatabase(request, out);
    }
    prepareOffscreen();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Harbinet"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);
    // As the application does: a bare system's C locale would name the weekdays "1" to "7".
    displayLocale::install();
    return runMode(request, out, err);
}

bool asksToShow(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--show"));
}

} // namespace harbinet::launchMode

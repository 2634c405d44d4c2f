// The render run. See RenderMode.h.
#include "Program/Modes/RenderMode.h"

#include "App/Model/AppModel.h"
#include "App/Model/EventEditing.h"
#include "App/Model/ModelServices.h"
#include "App/Model/ShownMonth.h"
#include "App/Model/SourceOperations.h"
#include "App/Preferences/PreferenceKeys.h"
#include "App/Preferences/Preferences.h"
#include "Program/Modes/DemoSeed.h"
#include "Program/Modes/Snapshot.h"
#include "Store/CalendarStore.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <optional>
#include <system_error>

namespace harbinet::renderMode {
namespace {

constexpr QSize kMonth{850, 760};
constexpr QSize kSettings{660, 600};

// One row of the run: what is set just before, and the view.
struct Row {
    Picture picture;
    std::function<void(AppModel&)> before;
    std::function<QWidget*(const ModeViews&)> view;
};

std::function<void(AppModel&)> panelTheme(Theme theme, bool isKey) {
    return [theme, isKey](AppModel& model) {
        model.services().preferences().setTheme(theme);
        model.shownMonth().setPanelIsKey(isKey);
    };
}

std::function<QWidget*(const ModeViews&)> preview(Theme theme) {
    return [theme](const ModeViews& views) { return views.panelPreview(theme); };
}

std::string monthFile(Theme theme) {
    return "month-" + std::string(theme::rawValue(theme)) + ".png";
}

CalendarEvent sampleEvent(AppModel& model) {
    std::vector<CalendarEvent> found;
    try {
        found = model.services().store().search("Team", 200);
    } catch (const std::exception&) {
        // No sample from a failing store: the editor shows a new event instead.
    }
    return found.empty() ? model.editing().newEvent(std::nullopt) : found.front();
}

std::vector<Row> rows() {
    std::vector<Row> list;
    for (const Theme theme : {Theme::darkTransparent, Theme::light, Theme::dark, Theme::highContrastLight}) {
        list.push_back({{monthFile(theme), kMonth}, panelTheme(theme, true), preview(theme)});
    }
    list.push_back({{"month-inactive.png", kMonth},
                    panelTheme(Theme::darkTransparent, false),
                    preview(Theme::darkTransparent)});
    list.push_back({{"month-sidemonths.png", {1040, 760}},
                    [](AppModel& model) {
                        model.services().preferences().set(pref::showSideMonths, true);
                        model.shownMonth().setPanelIsKey(true);
                    },
                    preview(Theme::dark)});
    // The narrow picture's text follows the light theme of its background: drawn in the dark
    // theme's white over the light background it could not be read.
    list.push_back({{"month-narrow.png", {420, 440}},
                    [](AppModel& model) {
                        model.services().preferences().set(pref::showSideMonths, false);
                        model.services().preferences().setTheme(Theme::light);
                    },
                    preview(Theme::light)});
    // The rest are drawn dark, and the run leaves the theme "darkTransparent".
    list.push_back({{"menubar.png", {300, 560}},
                    [](AppModel& model) { model.services().preferences().setTheme(Theme::darkTransparent); },
                    [](const ModeViews& views) { return views.menuBar(); }});
    list.push_back({{"day.png", {520, 640}}, {}, [](const ModeViews& views) {
                        return views.day(
                            DayKey::from(views.model.services().now(), views.model.services().zone()));
                    }});
    list.push_back({{"editor.png", {520, 900}}, {}, [](const ModeViews& views) {
                        return views.editor(sampleEvent(views.model));
                    }});
    for (const SettingsTab tab :
         {SettingsTab::general, SettingsTab::window, SettingsTab::calendar, SettingsTab::accounts}) {
        list.push_back({{"settings-" + settingsTabName(tab).toStdString() + ".png", kSettings},
                        {},
                        [tab](const ModeViews& views) { return views.settings(tab); }});
    }
    return list;
}

} // namespace

std::vector<Picture> pictures() {
    std::vector<Picture> list;
    for (const Row& row : rows()) {
        list.push_back(row.picture);
    }
    return list;
}

bool rebuildAndWait(AppModel& model, std::chrono::milliseconds bound) {
    QEventLoop loop;
    bool finished = false;
    const auto connection = QObject::connect(&model.services(), &ModelServices::rebuildFinished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    model.services().scheduleRebuild(true);
    if (!finished) {
        loop.exec();
    }
    QObject::disconnect(connection);
    return finished;
}

int run(const ModeViews& views, const std::filesystem::path& folder, std::ostream& out, std::ostream& err) {
    AppModel& model = views.model;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);

    demoSeed::seed(model.services().store(), model.services().now(), model.services().zone());
    if (!rebuildAndWait(model, rebuildBound)) {
        err << "The calendar index was not rebuilt within " << rebuildBound.count()
            << " seconds; the pictures show what it held." << std::endl;
    }
    model.sources().reload(); // the accounts picture lists them
    model.shownMonth().reloadVisible();

    int failed = 0;
    for (const Row& row : rows()) {
        if (row.before) {
            row.before(model);
        }
        const bool dark = theme::isDark(model.services().preferences().theme());
        if (!snapshot::write(row.view(views), row.picture.size, absolute / row.picture.file, dark)) {
            err << "Could not write " << (absolute / row.picture.file).string() << std::endl;
            ++failed;
        }
    }
    model.services().preferences().sync();
    if (failed > 0) {
        return 1;
    }
    out << "Rendered to " << absolute.string() << std::endl;
    return 0;
}

} // namespace harbinet::renderMode

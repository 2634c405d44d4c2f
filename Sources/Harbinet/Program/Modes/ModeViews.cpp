// The views of the render and self-test pictures. See ModeViews.h.
#include "Program/Modes/ModeViews.h"

#include "App/Model/AppModel.h"
#include "App/Model/ModelServices.h"
#include "App/Shell/WindowManager.h"
#include "Features/Day/DayView.h"
#include "Features/Editor/EventEditorView.h"
#include "Features/Tray/TrayPopup.h"
#include "Program/Modes/PanelPreview.h"

#include <QLabel>
#include <QVBoxLayout>

namespace harbinet {

QWidget* ModeViews::panelPreview(Theme theme) const {
    return new PanelPreview(MonthContext{month, model.services().preferences(), windows}, theme);
}

QWidget* ModeViews::menuBar() const {
    auto* popup = new TrayPopup(TrayPopup::Model{.state = model.services(),
                                                 .month = model.shownMonth(),
                                                 .sources = model.sources(),
                                                 .updates = model.updates(),
                                                 .monthViews = month},
                                windows);
    popup->refresh();
    return popup;
}

QWidget* ModeViews::day(DayKey shownDay) const {
    auto* view =
        new DayView(MonthContext{month, model.services().preferences(), windows}, shownDay, false, 0, 24);
    view->refresh();
    return view;
}

QWidget* ModeViews::editor(const CalendarEvent& event) const {
    // "x" names no window: the picture's editor belongs to none.
    return new EventEditorView(EditorContext{model.services(), model.shownMonth(), model.sources(),
                                             model.editing(), model.services().preferences(), windows,
                                             prompts},
                               event, std::nullopt, QStringLiteral("x"));
}

QWidget* ModeViews::settings(SettingsTab tab) const {
    WindowContent content;
    content.kind = WindowKind::settings;
    content.key = QStringLiteral("settings");
    content.settingsTab = tab;
    if (QWidget* view = windows.buildContent(content)) {
        return view;
    }
    auto* placeholder = new QWidget;
    auto* layout = new QVBoxLayout(placeholder);
    auto* label = new QLabel(QStringLiteral("Settings: ") + settingsTabName(tab), placeholder);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return placeholder;
}

QString settingsTabName(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::window:
        return QStringLiteral("window");
    case SettingsTab::calendar:
        return QStringLiteral("calendar");
    case SettingsTab::accounts:
        return QStringLiteral("accounts");
    case SettingsTab::alarms:
        return QStringLiteral("alarms");
    case SettingsTab::advanced:
        return QStringLiteral("advanced");
    }
    return {};
}

} // namespace harbinet

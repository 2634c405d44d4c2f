// What the render and self-test modes draw with, and the views they draw: the panel preview,
// the tray popup, the day view, the editor and the settings window's tabs, each built the way
// its window would build it but never shown.
#pragma once

#include "App/Preferences/SettingsTab.h"
#include "App/UI/Theme.h"
#include "Records/CalendarEvent.h"
#include "Util/DayKey.h"

#include <QString>

class QWidget;

namespace harbinet {

class AppModel;
class EditorPrompts;
class MonthModel;
class WindowManager;

// The application's objects the pictures are made from; all outlive the mode.
struct ModeViews {
    AppModel& model;
    MonthModel& month;      // the model as the month views see it
    WindowManager& windows; // holds the content factories (the settings window's among them)
    EditorPrompts& prompts;

    QWidget* panelPreview(Theme theme) const;
    QWidget* menuBar() const;
    QWidget* day(DayKey day) const;
    QWidget* editor(const CalendarEvent& event) const;
    // The settings window's content on `tab`, made by the window manager's settings factory;
    // a plain placeholder of the window's colour when no settings factory is registered.
    QWidget* settings(SettingsTab tab) const;
};

// "general", "window", "calendar", "accounts", "alarms", "advanced": the tab in file names.
QString settingsTabName(SettingsTab tab);

} // namespace harbinet

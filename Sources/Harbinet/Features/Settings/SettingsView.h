// The content of the settings window: one tab per SettingsTab, in their order, opened on the
// tab asked for, switched by the window manager's select-tab signal while it is open, and two
// shortcuts that work from every tab: Ctrl+Shift+D opens the data folder and Ctrl+Shift+L
// switches debug logging, as the Advanced tab's controls do.
//
// Each tab's content is built once with the view. Selecting a tab by hand does not change the
// tab a later window opens on (the window manager keeps that).
#pragma once

#include "App/Preferences/SettingsTab.h"
#include "Features/Settings/SettingsContext.h"

#include <QWidget>

class QTabWidget;

namespace harbinet {

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(const SettingsContext& context, SettingsTab initial, QWidget* parent = nullptr);

    SettingsTab currentTab() const;
    void selectTab(SettingsTab tab);
    // The content widget of a tab.
    QWidget* content(SettingsTab tab) const;

private:
    QWidget* makeContent(SettingsTab tab);
    void addHiddenShortcuts();

    SettingsContext context_;
    QTabWidget* tabs_ = nullptr;
};

} // namespace harbinet

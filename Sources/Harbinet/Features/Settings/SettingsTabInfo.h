// The names of the settings tabs: the stored raw value of each tab (its case name), the label
// and symbol its tab shows, and the exact look-up of a raw value.
#pragma once

#include "App/Preferences/SettingsTab.h"

#include <QString>
#include <array>
#include <optional>

namespace harbinet::settingsTabInfo {

// Every tab in the order the window shows them.
inline constexpr std::array<SettingsTab, 6> allTabs{SettingsTab::general,  SettingsTab::window,
                                                    SettingsTab::calendar, SettingsTab::accounts,
                                                    SettingsTab::alarms,   SettingsTab::advanced};

// "general", "window", "calendar", "accounts", "alarms", "advanced".
QString rawValue(SettingsTab tab);
// "General", "Window", …
QString label(SettingsTab tab);
// The symbol image name of the tab ("gearshape", …).
QString symbol(SettingsTab tab);
// The tab whose raw value is exactly `raw` (letter case counts), else none.
std::optional<SettingsTab> fromRawValue(const QString& raw);

} // namespace harbinet::settingsTabInfo

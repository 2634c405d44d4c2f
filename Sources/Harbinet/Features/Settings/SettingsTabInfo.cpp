// The settings tabs' names. See SettingsTabInfo.h.
#include "Features/Settings/SettingsTabInfo.h"

namespace harbinet::settingsTabInfo {

namespace {

struct TabNames {
    const char* raw;
    const char* label;
    const char* symbol;
};

TabNames names(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return {"general", "General", "gearshape"};
    case SettingsTab::window:
        return {"window", "Window", "macwindow"};
    case SettingsTab::calendar:
        return {"calendar", "Calendar", "calendar"};
    case SettingsTab::accounts:
        return {"accounts", "Accounts", "person.2.circle"};
    case SettingsTab::alarms:
        return {"alarms", "Alarms", "bell"};
    case SettingsTab::advanced:
        return {"advanced", "Advanced", "wrench.and.screwdriver"};
    }
    return {"general", "General", "gearshape"};
}

} // namespace

QString rawValue(SettingsTab tab) {
    return QString::fromLatin1(names(tab).raw);
}

QString label(SettingsTab tab) {
    return QString::fromLatin1(names(tab).label);
}

QString symbol(SettingsTab tab) {
    return QString::fromLatin1(names(tab).symbol);
}

std::optional<SettingsTab> fromRawValue(const QString& raw) {
    for (const SettingsTab tab : allTabs) {
        if (raw == QLatin1String(names(tab).raw)) {
            return tab;
        }
    }
    return std::nullopt;
}

} // namespace harbinet::settingsTabInfo

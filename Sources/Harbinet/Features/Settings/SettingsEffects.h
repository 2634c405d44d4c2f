// What a settings change sets off outside the settings window, one named hook each. The
// application wires them to the model, the panel, the alarm scheduler and the hot key; tests
// record the calls. A hook left empty does nothing.
#pragma once

#include <functional>

namespace harbinet {

struct SettingsEffects {
    // The shown days again from the existing instance index (first weekday, events per cell,
    // rolled-over calls).
    std::function<void()> reloadVisible;
    // The instance index again, after the usual short delay unless `immediately`.
    std::function<void(bool immediately)> scheduleRebuild;
    // The open panel takes the theme, window level, workspaces and opacity as stored now;
    // nothing when the panel was never shown.
    std::function<void()> applyPanelSettings;
    // The open panel goes back to its first-use place; nothing when it was never shown.
    std::function<void()> placePanelFirst;
    // The pending alarm notifications again (the sound setting changed).
    std::function<void()> rescheduleAlarms;
    // The global hot key again from the stored key, code and switch.
    std::function<void()> registerHotKey;
};

} // namespace harbinet

// What a settings change sets off outside the settings window, one named hook each. The
// application wires them to the model, the panel, the alarm scheduler and the hot key; tests
// record the calls. A hook left empty does nothing.
#pragma once

#include "App/Preferences/PreferenceEffects.h"

#include <functional>

namespace harbinet {

// Which of them a stored key sets off is the table's (PreferenceEffects); the panel hook takes
// the theme, window level, workspaces and opacity as stored now and does nothing when the panel
// was never shown.
struct SettingsEffects : PreferenceHooks {
    // The open panel goes back to its first-use place; nothing when it was never shown.
    std::function<void()> placePanelFirst;
};

} // namespace harbinet

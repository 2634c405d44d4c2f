// Hands the window manager the content of the "settings" window: a SettingsView opened on the
// tab the window manager asks for and switched by its select-tab signal while it is open. The
// application calls it once at start; the context's model and preferences must outlive every
// window (the window manager is destroyed first).
#pragma once

#include "Features/Settings/SettingsContext.h"

namespace harbinet {

class WindowManager;

void registerSettingsWindow(WindowManager& windows, const SettingsContext& context);

} // namespace harbinet

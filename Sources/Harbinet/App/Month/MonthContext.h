// What every month view is built with: the model it shows, the preferences it reads and
// writes, and the window manager that opens the day window, the editor and the other windows.
// The three outlive the views.
#pragma once

namespace harbinet {

class MonthModel;
class Preferences;
class WindowManager;

struct MonthContext {
    MonthModel& model;
    Preferences& prefs;
    WindowManager& windows;
};

} // namespace harbinet

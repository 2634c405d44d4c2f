// What the event editor and its sections are built with: the application model, the
// preferences, the window manager and the questions asked before a change. All outlive the
// editor.
#pragma once

namespace harbinet {

class AppModel;
class EditorPrompts;
class Preferences;
class WindowManager;

struct EditorContext {
    AppModel& model;
    Preferences& prefs;
    WindowManager& windows;
    EditorPrompts& prompts;
};

} // namespace harbinet

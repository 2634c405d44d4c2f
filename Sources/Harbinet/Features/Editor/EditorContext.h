// What the event editor and its sections are built with: the parts of the application model
// they use (the shared state, the shown month for the overlap warning, the sources, the event
// changes), the preferences, the window manager and the questions asked before a change. All
// outlive the editor.
#pragma once

namespace harbinet {

class EditorPrompts;
class EventEditing;
class ModelServices;
class Preferences;
class ShownMonth;
class SourceOperations;
class WindowManager;

struct EditorContext {
    ModelServices& model;
    ShownMonth& month;
    SourceOperations& sources;
    EventEditing& editing;
    Preferences& prefs;
    WindowManager& windows;
    EditorPrompts& prompts;
};

} // namespace harbinet

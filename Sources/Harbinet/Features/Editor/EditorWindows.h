// Wires the event editor into the window manager.
#pragma once

#include <memory>

namespace harbinet {

class AppModel;
class EditorPrompts;
class Preferences;
class WindowManager;

// Registers the editor as the content of the window manager's "editor:" windows, answers the
// panel's Ctrl+N with a new event's editor, and lets chips open their stored event. `prompts`
// none: message boxes.
void registerEditorWindow(WindowManager& windows, AppModel& model, Preferences& prefs,
                          std::shared_ptr<EditorPrompts> prompts = nullptr);

} // namespace harbinet

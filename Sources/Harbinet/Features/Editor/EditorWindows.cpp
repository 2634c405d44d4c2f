// The editor windows' registration (see EditorWindows.h).
#include "Features/Editor/EditorWindows.h"

#include "App/Model/AppModel.h"
#include "App/Model/EventEditing.h"
#include "App/Model/EventLookup.h"
#include "App/Model/ModelServices.h"
#include "App/Shell/PanelLogic.h"
#include "App/Shell/WindowManager.h"
#include "Features/Editor/EditorPrompts.h"
#include "Features/Editor/EventEditorView.h"

namespace harbinet {

void registerEditorWindow(WindowManager& windows, AppModel& model, Preferences& prefs,
                          std::shared_ptr<EditorPrompts> prompts) {
    if (!prompts) {
        prompts = std::make_shared<QtEditorPrompts>();
    }
    // The factory keeps the prompts; the window manager deletes every editor before its factories.
    windows.setContentFactory(
        WindowKind::editor, [&windows, &model, &prefs, prompts](const WindowContent& content) -> QWidget* {
            if (!content.event) {
                return nullptr;
            }
            return new EventEditorView(EditorContext{model.services(), model.shownMonth(), model.sources(),
                                                     model.editing(), prefs, windows, *prompts},
                                       *content.event, content.instanceStart, content.key, content.returnTo);
        });
    // Chips and alarms open editors by event id.
    windows.setEventLookup([&model](std::int64_t id) { return EventLookup(model.services()).event(id); });
    QObject::connect(&windows, &WindowManager::panelCommand, &windows,
                     [&windows, &model](panelLogic::Command command) {
                         if (command == panelLogic::Command::NewEvent) {
                             windows.showEditor(model.editing().newEvent(std::nullopt), std::nullopt);
                         }
                     });
}

} // namespace harbinet

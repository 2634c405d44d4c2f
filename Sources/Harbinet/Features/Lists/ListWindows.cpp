// Hands the window manager the content views of the "alarms", "search" and "restore" windows.
#include "Features/Lists/ListWindows.h"

#include "App/Model/AppModel.h"
#include "App/Shell/WindowManager.h"
#include "Features/Lists/AlarmListView.h"
#include "Features/Lists/RestoreDeletedView.h"
#include "Features/Lists/SearchView.h"

namespace harbinet {

void registerListWindows(WindowManager& windows, AppModel& model, AlarmScheduler& alarms) {
    const auto openEditor = [&windows](const CalendarEvent& event, std::optional<Instant> instanceStart) {
        windows.showEditor(event, instanceStart);
    };
    windows.setContentFactory(WindowKind::alarms,
                              [&model, &alarms, openEditor](const WindowContent& content) {
                                  return new AlarmListView(model.services(), model.alarms(), alarms,
                                                           openEditor, content.rescheduleMinutes);
                              });
    windows.setContentFactory(WindowKind::search, [&model, openEditor](const WindowContent&) {
        return new SearchView(model.services(), openEditor);
    });
    windows.setContentFactory(WindowKind::restoreDeleted, [&model](const WindowContent&) {
        return new RestoreDeletedView(model.services(), model.editing());
    });
}

} // namespace harbinet

// Hands the window manager the content views of the "alarms", "search" and "restore"
// windows. The application calls it once at start, after it has made the window manager,
// the model and the alarm scheduler; the views refer to all three, so they must outlive
// every window (the window manager is destroyed first).
#pragma once

namespace harbinet {

class AlarmScheduler;
class AppModel;
class WindowManager;

void registerListWindows(WindowManager& windows, AppModel& model, AlarmScheduler& alarms);

} // namespace harbinet

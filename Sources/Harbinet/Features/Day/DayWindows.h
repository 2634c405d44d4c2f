// Wires the day window and the event card into the window manager.
#pragma once

#include "App/Month/MonthContext.h"
#include "Features/Day/EventDetailView.h"

namespace harbinet {

class AppModel;
class Preferences;
class WindowManager;

// Registers the content of the "day" and "view:" windows over `context`;
// the card reads the categories through `categories`.
void registerDayWindows(MonthContext context, EventDetailView::CategorySource categories);

// The same over the application's model (adapted for the views; the adapter belongs to the
// window manager) and its store's categories.
void registerDayWindows(WindowManager& windows, AppModel& model, Preferences& prefs);

} // namespace harbinet

// Wires the day window and the event card into the window manager.
#pragma once

#include "App/Month/MonthContext.h"
#include "Features/Day/EventDetailView.h"

namespace harbinet {

// Registers the content of the "day" and "view:" windows over `context`;
// the card reads the categories through `categories`.
void registerDayWindows(MonthContext context, EventDetailView::CategorySource categories);

} // namespace harbinet

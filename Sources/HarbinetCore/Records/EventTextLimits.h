// The text limits of TextLimits.h applied to a whole event, for the readers of texts from
// outside: the editor on save and the sync engine on every pulled change, whichever connector
// mapped it.
#pragma once

#include "Records/CalendarEvent.h"

namespace harbinet::textLimits {

// Cuts the subject, location, note, contacts and activity type to their limits, keeps the
// first `categoriesPerEvent` categories and cuts each name. True when anything was cut, so
// the caller can log which event lost text.
bool cutEventTexts(CalendarEvent& event);

} // namespace harbinet::textLimits

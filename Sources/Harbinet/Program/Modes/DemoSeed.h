// The demo data that screenshots and the self-test draw on: four categories and thirteen events
// placed around today, written into a database that holds no events yet.
#pragma once

#include "Util/Calendar.h"
#include "Util/Instant.h"

namespace harbinet {

class CalendarStore;

namespace demoSeed {

// Fills `store` when it holds no event that is not deleted; otherwise writes nothing, not even
// the categories. `now` and `calendar` place the events: timed ones at exact minute offsets
// from the start of today (across a clock change the wall-clock time moves with it), all-day
// ones on whole days. A failed write is skipped and the rest is still written; nothing throws.
void seed(CalendarStore& store, Instant now, const Calendar& calendar);

} // namespace demoSeed
} // namespace harbinet

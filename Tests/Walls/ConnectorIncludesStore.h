// Probe of the layer walls: a connector reaching past the sync contract into the store.
#include "Store/CalendarStore.h"

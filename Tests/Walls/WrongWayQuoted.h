// Probe of the layer walls: a record area reaching up into the store, quoted.
#include "Store/CalendarStore.h"

// Probe of the layer walls: a view reaching past the model into the store.
#include "Store/CalendarStore.h"

// Probe of the layer walls: a record area reaching up into the store, in angle brackets.
#include <Store/CalendarStore.h>

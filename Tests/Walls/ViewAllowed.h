// Probe of the layer walls: includes a view may make (the model, the records, value helpers).
#include "App/Model/SourceOperations.h"
#include "Records/CalendarEvent.h"

#include <Util/DayKey.h>
#include <vector>

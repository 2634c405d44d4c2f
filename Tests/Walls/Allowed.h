// Probe of the layer walls: includes the record area may make.
#include "Util/DayKey.h"
#include <Util/Instant.h>
#include <vector>

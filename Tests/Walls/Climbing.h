// Probe of the layer walls: an include that climbs out of its folder.
#include "../Util/DayKey.h"

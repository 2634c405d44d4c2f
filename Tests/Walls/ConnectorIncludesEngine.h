// Probe of the layer walls: a connector reaching past the sync contract into the engine.
#include <Sync/Engine/SyncEngine.h>

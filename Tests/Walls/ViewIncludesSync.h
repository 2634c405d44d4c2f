// Probe of the layer walls: a view reaching past the model into the sync engine, in angle brackets.
#include <Sync/Engine/SyncEngine.h>

// The sync progress of each source as the views show it (SourceOperations::progress): the
// engine's plain record, named through the model so the views never include the sync engine.
#pragma once

#include "Sync/Engine/SyncProgress.h"

// The application model's options as this installation sets them up: the update check-in and
// installer addresses are service settings like every other address (the client configuration
// file and the HBT_ENDPOINT_… variables), so a test installation can point them elsewhere.
#pragma once

#include "App/Model/ModelOptions.h"

namespace harbinet {

ModelOptions installedModelOptions();

} // namespace harbinet

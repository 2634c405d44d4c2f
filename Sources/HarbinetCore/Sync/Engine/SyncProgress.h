// One source's sync status as the engine reports it to the application.
#pragma once

#include <optional>
#include <string>

namespace harbinet {

struct SyncProgress {
    std::string sourceId;
    bool running = false;                 // a sync of the source is under way
    double percent = 0;                   // 0 to 100
    std::string message;                  // what the run is doing
    std::optional<std::string> lastError; // the error text of the run, if any

    friend bool operator==(const SyncProgress&, const SyncProgress&) = default;
};

} // namespace harbinet

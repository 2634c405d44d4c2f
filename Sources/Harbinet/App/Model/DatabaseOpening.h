// Opening the calendar database at start-up, with a private fallback.
//
// When the configured database cannot be opened, the application runs on an empty database
// "harbinet-fallback.db" for this session. That file holds the user's events, so it lives in a
// folder only this user can enter: $XDG_RUNTIME_DIR when it is an absolute path to a directory
// the user owns with no access for others, else a new 0700 folder made with mkdtemp in the
// temporary folder. A fixed name in the shared temporary folder would let another local user
// plant the file or a symbolic link first, or read the events.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace harbinet {

class CalendarStore;

namespace databaseOpening {

inline constexpr char fallbackName[] = "harbinet-fallback.db";

struct Opened {
    std::unique_ptr<CalendarStore> store;
    bool onFallback = false;
    std::string failure; // why the configured database could not be opened; empty when it was
};

// A private folder for the fallback database (see above). Throws std::runtime_error when no
// such folder can be had.
std::filesystem::path privateFolder();

// Opens `path`; on failure writes "Can't open the database: <reason>" to the application log
// and opens the fallback database in `privateFolder()` (or in `fallbackFolder` when given).
// Throws when the fallback cannot be opened either: no state can be kept then.
Opened open(const std::filesystem::path& path, const std::filesystem::path& fallbackFolder = {});

} // namespace databaseOpening
} // namespace harbinet

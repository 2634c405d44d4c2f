// Opening the calendar database at start-up, with a private fallback, and what the user is
// told about it.
//
// Another program's lock is waited for (see `open`) before anything else happens.
//
// When the configured database cannot be opened, the application runs on the database
// "harbinet-fallback.db" for this session. That file holds the user's events, so it lives in a
// folder only this user can enter: $XDG_RUNTIME_DIR when it is an absolute path to a directory
// the user owns with no access for others, else a new 0700 folder made with mkdtemp in the
// temporary folder. A fixed name in the shared temporary folder would let another local user
// plant the file or a symbolic link first, or read the events. In the runtime folder the same
// file is opened again at the next start (until the system removes the folder at log-out); a
// mkdtemp folder is new at every start. The messages say which, since changes made on the
// fallback never reach the configured database.
//
// A damaged database is never written to: when the store's integrity check (at opening, or
// after the first paint, see CalendarStore) finds damage, the application goes to the fallback
// the same way, and the message names the file and says what to do.
//
// A database that is moved, deleted or written over while the application runs is no longer
// written (see CalendarStore::holdsItsFile); the file now at its path is opened in its place,
// and the user is told that changes made since it was replaced were not saved.
//
// A database without write permission (or in a folder without it) is opened for reading, and the user is told once that
// changes cannot be saved. The texts for the user never hold SQL: the full error goes to the
// application log.
#pragma once

#include <exception>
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
    // The fallback file is opened again at the next start (the runtime folder, or a folder
    // the caller chose); false for a new mkdtemp folder.
    bool fallbackKept = false;
    // The configured database opened for reading only: no change can be saved.
    bool readOnly = false;
    // ... because its folder cannot be written, though the file itself could be.
    bool readOnlyFolder = false;
    // Why the configured database could not be opened, in words for the user; empty when it
    // was opened.
    std::string failure;
    // On the fallback because of something that may pass (another program's lock, say): the
    // configured database is tried again in the background (see ModelServices).
    bool reopenLater = false;
};

// What the user is told about the database at start-up: an alert once, and a lasting one-line
// note while the application runs on the fallback. All texts are empty when there is nothing
// to say.
struct Notice {
    std::string message;
    std::string informative;
    std::string indicator;
};

// The application's data folder, where the database goes unless HBT_DB_PATH says otherwise
// ($XDG_DATA_HOME/Harbinet, see CalendarStore::defaultPath); it is created when missing.
std::filesystem::path defaultDataFolder();

// A private folder for the fallback database (see above). Throws std::runtime_error when no
// such folder can be had.
std::filesystem::path privateFolder();

// Opens `path`, waiting up to three seconds for another program's lock (SQLite's busy timeout,
// also where SQLite itself refuses to wait); on failure writes "Can't open the database: <error>" to the application log
// and opens the fallback database in `privateFolder()` (or in `fallbackFolder` when given).
// Throws when the fallback cannot be opened either: no state can be kept then.
Opened open(const std::filesystem::path& path, const std::filesystem::path& fallbackFolder = {});

// Opens the fallback database as `open` does after a failure, with `failure` as the words
// for why (see `failureText`). Throws when the fallback cannot be opened.
Opened openFallback(std::string failure, const std::filesystem::path& fallbackFolder = {});

// Why `path` could not be used, in words for the user: for a damaged file a message that names
// it and says what to do, for anything else `plainStoreError`.
std::string failureText(const std::exception& error, const std::filesystem::path& path);

// The notice for an opening (the configured path is named in the read-only message).
Notice noticeFor(const Opened& opened, const std::filesystem::path& configuredPath);

// The notice when the file at `path` stopped being the one the application had open while it
// ran: `reopened` when the file now at the path was opened in its place, else (moved away or
// deleted, or what is there could not be opened) nothing is saved until the next start.
Notice replacedNotice(const std::filesystem::path& path, bool reopened);

} // namespace databaseOpening
} // namespace harbinet

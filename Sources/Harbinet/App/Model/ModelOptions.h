// What the application model is made with: the database, the clock and zone, and the pieces a
// test replaces (preferences, secret store, task scheduler, alerts, the update check-in's
// transport and addresses). Every field has a default that the application itself uses.
//
// Threads: a plain record; the model reads it on the GUI thread while it is made.
// Errors: none of its own; see AppModel for what making the model throws.
#pragma once

#include "Sync/Transport/HttpTransport.h"
#include "Util/Calendar.h"
#include "Util/Instant.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The version texts the build supplies; unusable or absent values give build 1001, "1.0".
#ifndef HARBINET_BUILD_TEXT
#define HARBINET_BUILD_TEXT ""
#endif
#ifndef HARBINET_VERSION_TEXT
#define HARBINET_VERSION_TEXT "1.0"
#endif

namespace harbinet {

class Preferences;
class SecretStore;
class TaskScheduler;
class UserAlerts;

struct ModelOptions {
    // The database; none: HBT_DB_PATH when set, else the default path.
    std::optional<std::filesystem::path> databasePath;
    // Where the fallback database goes when the database cannot be opened; empty: a
    // private per-user folder.
    std::filesystem::path fallbackFolder;
    std::function<Instant()> clock = currentInstant;
    // The display zone; none: the preferences' display zone.
    std::optional<Calendar> zone;
    // None: the model makes its own over the application's settings file.
    Preferences* preferences = nullptr;
    // None: the desktop keyring.
    std::shared_ptr<SecretStore> secrets;
    // None: Qt timers and queued calls on the model.
    std::shared_ptr<TaskScheduler> scheduler;
    // None: modal message boxes.
    std::shared_ptr<UserAlerts> alerts;
    // The holiday files; empty: the installed ones (<prefix>/share/harbinet/Holidays), else
    // the source tree's.
    std::filesystem::path holidayFolder;
    // The program's version texts (build number and short version).
    std::string buildText = HARBINET_BUILD_TEXT;
    std::string versionText = HARBINET_VERSION_TEXT;
    // The update check-in's transport; none: the live transport, whose transfers the
    // model aborts when it goes (see UpdateController).
    HttpTransport updateTransport;
    // The check-in and installer addresses; empty: the maker's servers.
    std::string checkinAddress;
    std::string downloadAddress;
    // Where the update button saves the installer; empty: the user's Downloads folder.
    std::filesystem::path downloadFolder;
    // Shows a saved installer to the user; none: the file manager opens its folder. The
    // installer itself is never opened or run.
    std::function<void(const std::filesystem::path&)> revealDownload;
};

} // namespace harbinet

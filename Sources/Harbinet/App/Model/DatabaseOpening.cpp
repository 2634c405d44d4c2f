// Opening the database with a private fallback, and the notices about it; see DatabaseOpening.h.
#include "App/Model/DatabaseOpening.h"

#include "App/Model/StoreRetry.h"
#include "App/UI/AppLog.h"
#include "Store/CalendarStore.h"
#include "Store/SQLiteError.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harbinet::databaseOpening {
namespace {

// A directory (not a link to one) owned by this user that group and others cannot enter.
bool isPrivateDirectory(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// $XDG_RUNTIME_DIR when it is fit for the fallback database; empty otherwise.
std::filesystem::path runtimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path folder(runtime);
        if (folder.is_absolute() && isPrivateDirectory(folder)) {
            return folder;
        }
    }
    return {};
}

// How long the start waits for another program's lock before it goes to the fallback: as long
// as SQLite's busy timeout. SQLite waits that long itself for most locks, but refuses at once
// where waiting could deadlock (switching a file in rollback-journal mode to write-ahead
// logging while another connection writes it); such a refusal is tried again here.
constexpr std::chrono::milliseconds lockPatience{3000};
constexpr std::chrono::milliseconds lockPoll{100};

bool isBusy(const std::exception& error) {
    const auto* database = dynamic_cast<const SQLiteError*>(&error);
    return database != nullptr && database->kind() == SQLiteError::Kind::busy;
}

// The store at `path`, tried again while another program's lock refuses it, until the patience
// is spent. Throws the last failure.
std::unique_ptr<CalendarStore> openWaitingForLocks(const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + lockPatience;
    for (;;) {
        try {
            return std::make_unique<CalendarStore>(path);
        } catch (const std::exception& error) {
            if (!isBusy(error) || std::chrono::steady_clock::now() + lockPoll > deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(lockPoll);
    }
}

} // namespace

std::filesystem::path defaultDataFolder() {
    return CalendarStore::defaultPath().parent_path();
}

std::filesystem::path privateFolder() {
    if (std::filesystem::path runtime = runtimeFolder(); !runtime.empty()) {
        return runtime;
    }
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    std::string pattern = (base / "harbinet-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name nobody could have chosen before us.
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("No private folder for the fallback database");
    }
    return std::filesystem::path(buffer.data());
}

Opened open(const std::filesystem::path& path, const std::filesystem::path& fallbackFolder) {
    std::string failure;
    bool reopenLater = false;
    try {
        Opened opened;
        opened.store = openWaitingForLocks(path);
        opened.readOnly = opened.store->isReadOnly();
        opened.readOnlyFolder = opened.store->isReadOnlyForItsFolder();
        if (opened.readOnly) {
            appLog()->warn("The database {} is read-only: changes can't be saved", path.string());
        }
        return opened;
    } catch (const std::exception& error) {
        appLog()->critical("Can't open the database: {}", error.what());
        failure = failureText(error, path);
        reopenLater = storeRetry::worthReopening(error);
    }
    Opened fallback = openFallback(std::move(failure), fallbackFolder);
    fallback.reopenLater = reopenLater;
    return fallback;
}

Opened openFallback(std::string failure, const std::filesystem::path& fallbackFolder) {
    Opened opened;
    opened.failure = std::move(failure);
    const std::filesystem::path folder = fallbackFolder.empty() ? privateFolder() : fallbackFolder;
    opened.store = std::make_unique<CalendarStore>(folder / fallbackName);
    opened.onFallback = true;
    opened.fallbackKept = !fallbackFolder.empty() || folder == runtimeFolder();
    return opened;
}

namespace {

// An intact file with a -wal file beside it that does not belong to it: a backup put back after
// a crash, say. Putting a backup in place is what the user just did; the -wal file is the problem.
std::string staleLogText(const std::filesystem::path& path) {
    const std::string log = path.string() + "-wal";
    return "The calendar database " + path.string() + " is intact, but the file " + log +
           " beside it holds changes that don't belong to it (left from before the database file was put "
           "back, for example from a backup), so Harbinet left both unchanged. To go on with your calendar "
           "as the database file holds it, quit Harbinet, move " +
           log +
           " out of that folder (keep it until you have checked that nothing is missing) and start Harbinet "
           "again.";
}

} // namespace

std::string failureText(const std::exception& error, const std::filesystem::path& path) {
    const auto* database = dynamic_cast<const SQLiteError*>(&error);
    if (database == nullptr || database->kind() != SQLiteError::Kind::damaged) {
        return plainStoreError(error);
    }
    if (CalendarStore::damageIsInTheLog(path)) {
        return staleLogText(path);
    }
    return "The calendar database " + path.string() +
           " is damaged, so Harbinet left it unchanged. To go on with your calendar, quit Harbinet and "
           "put a backup copy of that file in its place. Without a backup, move the damaged file "
           "elsewhere (keep it: it may still be recovered) and start Harbinet again: it makes a new, "
           "empty calendar database, and your online accounts' events come back when you add the "
           "accounts again.";
}

namespace {

// The file could be written, but not the folder that holds it, where a write needs files of its own.
Notice readOnlyFolderNotice(const std::filesystem::path& configuredPath) {
    const std::filesystem::path folder =
        configuredPath.parent_path().empty() ? std::filesystem::path(".") : configuredPath.parent_path();
    return {"Harbinet's database folder is read-only.",
            "You can look at your calendar, but changes can't be saved, because the folder " + folder.string() +
                " can't be written: saving a change needs room for two working files beside " +
                configuredPath.filename().string() +
                ". Make the folder writable and restart Harbinet to save changes again.",
            {}};
}

} // namespace

Notice noticeFor(const Opened& opened, const std::filesystem::path& configuredPath) {
    if (opened.onFallback) {
        const std::string fallback = opened.store ? opened.store->url().string() : std::string(fallbackName);
        std::string informative = opened.failure +
                                  "\n\nUntil it can, Harbinet keeps your changes in a temporary "
                                  "database, " +
                                  fallback + ". They are never copied into your calendar database.";
        informative += opened.fallbackKept
                           ? " Harbinet opens the temporary database again at its next start if the calendar "
                             "database still can't be opened; the system deletes it when you log out."
                           : " The next start uses a new, empty temporary database.";
        return {"Harbinet couldn't open its database.", std::move(informative),
                "Using a temporary database: changes don't reach your calendar database"};
    }
    if (opened.readOnlyFolder) {
        return readOnlyFolderNotice(configuredPath);
    }
    if (opened.readOnly) {
        return {"Harbinet's database is read-only.",
                "You can look at your calendar, but changes can't be saved, because " +
                    configuredPath.string() +
                    " can't be written. Make the file writable and restart Harbinet to save changes again.",
                {}};
    }
    return {};
}

Notice replacedNotice(const std::filesystem::path& path, bool reopened) {
    if (reopened) {
        return {"Harbinet's database was replaced.",
                "The calendar database " + path.string() +
                    " was replaced while Harbinet was using it (by a backup, for example), so Harbinet stopped "
                    "saving to the file it had open and now shows the file in its place. Changes made after "
                    "the file was replaced were not saved: make them again.",
                {}};
    }
    return {"Harbinet's database was moved or deleted.",
            "The calendar database " + path.string() +
                " was moved, deleted or replaced while Harbinet was using it, so Harbinet stopped saving "
                "changes. Put the file back and restart Harbinet; without it, a restart begins a new, empty "
                "calendar database.",
            "Not saving: the calendar database was moved or deleted"};
}

} // namespace harbinet::databaseOpening

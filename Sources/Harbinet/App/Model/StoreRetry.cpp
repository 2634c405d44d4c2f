// Waits and words for trying the database again; see StoreRetry.h.
#include "App/Model/StoreRetry.h"

#include "Store/SQLiteError.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace harbinet::storeRetry {
namespace {

// Tries of a rebuild that fail on another program's lock before the user hears of it.
constexpr int quietBusyFailures = 2;

std::optional<SQLiteError::Kind> kindOf(const std::exception& error) {
    if (const auto* database = dynamic_cast<const SQLiteError*>(&error)) {
        return database->kind();
    }
    return std::nullopt;
}

// "38 MB" for the space left on the disk holding `folder`; empty when the system can't say.
std::string freeSpace(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    if (error) {
        return {};
    }
    constexpr std::uintmax_t megabyte = 1024 * 1024;
    return std::to_string(space.available / megabyte) + " MB";
}

} // namespace

std::chrono::milliseconds waitAfter(int failures) {
    // 5 s, 10 s, 20 s ... doubled at most 6 times (320 s) before the cap, so no overflow.
    const int doublings = std::clamp(failures - 1, 0, 6);
    return std::min(firstWait * (1 << doublings), longestWait);
}

bool worthReopening(const std::exception& error) {
    const auto kind = kindOf(error);
    if (!kind) {
        return true; // a folder that can't be made, say: it may be there later
    }
    switch (*kind) {
    case SQLiteError::Kind::damaged:
    case SQLiteError::Kind::newerSchema:
    case SQLiteError::Kind::unknownSchema:
        return false;
    default:
        return true;
    }
}

std::optional<databaseOpening::Notice> rebuildFailure(const std::exception& error,
                                                     const std::filesystem::path& folder, int failures) {
    const auto kind = kindOf(error);
    const std::string tryAgain = " Harbinet tries again by itself.";
    if (kind == SQLiteError::Kind::diskFull) {
        const std::string left = freeSpace(folder);
        return databaseOpening::Notice{
            "Harbinet can't show your latest changes: the disk is full.",
            "Your calendar's view couldn't be brought up to date, because the disk that holds " +
                folder.string() + " has no room left" + (left.empty() ? std::string() : " (" + left + " free)") +
                ". Events you save may not show until there is room. Free some space on that disk: empty "
                "the trash, or delete or move large files you don't need." +
                tryAgain,
            {}};
    }
    if (kind == SQLiteError::Kind::busy) {
        if (failures <= quietBusyFailures) {
            return std::nullopt;
        }
        return databaseOpening::Notice{
            "Harbinet can't show your latest changes.",
            "Another program has been using the calendar database for a while, so your calendar's view "
            "couldn't be brought up to date. Events you save may not show until that program lets go of it." +
                tryAgain,
            {}};
    }
    return databaseOpening::Notice{"Harbinet can't show your latest changes.",
                                   "Your calendar's view couldn't be brought up to date. " +
                                       plainStoreError(error) + tryAgain,
                                   {}};
}

databaseOpening::Notice databaseBack(const std::filesystem::path& configured,
                                     const std::filesystem::path& fallback) {
    return {"Harbinet's database is back.",
            "Harbinet could open " + configured.string() +
                " again and uses it from now on. Changes you made meanwhile stay in the temporary database, " +
                fallback.string() + "; they are not copied into your calendar database.",
            {}};
}

} // namespace harbinet::storeRetry

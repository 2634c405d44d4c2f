// Opening the database with a private fallback; see DatabaseOpening.h.
#include "App/Model/DatabaseOpening.h"

#include "App/UI/AppLog.h"
#include "Store/CalendarStore.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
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

} // namespace

std::filesystem::path privateFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::filesystem::path folder(runtime);
        if (folder.is_absolute() && isPrivateDirectory(folder)) {
            return folder;
        }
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
    Opened opened;
    try {
        opened.store = std::make_unique<CalendarStore>(path);
        return opened;
    } catch (const std::exception& error) {
        opened.failure = error.what();
    }
    appLog()->critical("Can't open the database: {}", opened.failure);
    const std::filesystem::path folder = fallbackFolder.empty() ? privateFolder() : fallbackFolder;
    opened.store = std::make_unique<CalendarStore>(folder / fallbackName);
    opened.onFallback = true;
    return opened;
}

} // namespace harbinet::databaseOpening

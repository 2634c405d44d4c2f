// Where the Outlook automation script is found: in the installed resources, and in debug builds
// also in the source tree the program was built from.
#include "Sync/Connectors/OutlookMac/OutlookScriptLocation.h"

#include "SourceDir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace harbinet::outlookScriptLocation {
namespace {

bool ownedSafely(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    const bool trustedOwner = info.st_uid == 0 || info.st_uid == ::geteuid();
    return trustedOwner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A regular file that neither it nor its folder lets another user replace.
bool usable(const std::filesystem::path& script) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) {
        return false;
    }
    return ownedSafely(script) && ownedSafely(script.parent_path());
}

} // namespace

std::filesystem::path inResources(const std::filesystem::path& resourceDir) {
    return resourceDir / "Scripts" / "OutlookCalendar.js";
}

std::optional<std::filesystem::path> developmentFallback() {
#ifdef HARBINET_DEBUG_BUILD
    return std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources" / "Scripts" / "OutlookCalendar.js";
#else
    return std::nullopt;
#endif
}

std::optional<std::filesystem::path> locate(const std::filesystem::path& resourceDir,
                                            const std::optional<std::filesystem::path>& fallback) {
    if (const auto bundled = inResources(resourceDir); usable(bundled)) {
        return bundled;
    }
    if (fallback && usable(*fallback)) {
        return fallback;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> locate(const std::filesystem::path& resourceDir) {
    return locate(resourceDir, developmentFallback());
}

} // namespace harbinet::outlookScriptLocation

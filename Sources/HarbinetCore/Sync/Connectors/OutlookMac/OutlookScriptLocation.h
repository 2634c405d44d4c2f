// Where the Outlook automation script is found: in the installed resources, and in debug builds
// also in the source tree the program was built from.
//
// The script is code the connector runs, so a copy that another user could have replaced (a file
// or folder writable by group or others, or owned by someone other than root or this user) is
// not used. Release builds never look into the source tree.
#pragma once

#include <filesystem>
#include <optional>

namespace harbinet::outlookScriptLocation {

// "Scripts/OutlookCalendar.js" below a resource folder.
std::filesystem::path inResources(const std::filesystem::path& resourceDir);

// "<source tree>/Resources/Scripts/OutlookCalendar.js" in debug builds; none in release builds.
std::optional<std::filesystem::path> developmentFallback();

// The script in `resourceDir` when it is there and trustworthy, else the fallback when given,
// present and trustworthy, else none (the source then gets no connector).
std::optional<std::filesystem::path> locate(const std::filesystem::path& resourceDir,
                                            const std::optional<std::filesystem::path>& fallback);
// locate() with developmentFallback().
std::optional<std::filesystem::path> locate(const std::filesystem::path& resourceDir);

} // namespace harbinet::outlookScriptLocation

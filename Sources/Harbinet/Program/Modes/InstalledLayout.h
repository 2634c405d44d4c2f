// Where an installation keeps what the program needs besides itself: its resources (holiday
// files, client configuration, scripts), its icon and its desktop entry, all below the prefix
// the program was installed into (<prefix>/bin/harbinet).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace harbinet {

struct InstalledLayout {
    std::filesystem::path resources;    // <prefix>/share/harbinet
    std::filesystem::path icon;         // <prefix>/share/icons/hicolor/scalable/apps/harbinet.svg
    std::filesystem::path desktopEntry; // <prefix>/share/applications/harbinet.desktop

    // The layout below `prefix`.
    static InstalledLayout under(const std::filesystem::path& prefix);
    // The layout of the running program: the prefix is the folder above its own.
    static InstalledLayout ofProgram();

    std::filesystem::path clientConfiguration() const;
    std::filesystem::path holidays() const;
};

// The value of `key` in the "[Desktop Entry]" group of a desktop entry file; none when the
// file cannot be read or has no such key. Localised keys ("Name[de]") are other keys.
std::optional<std::string> desktopEntryValue(const std::filesystem::path& file, const std::string& key);

} // namespace harbinet

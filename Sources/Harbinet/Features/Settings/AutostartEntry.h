// Opening at login: the XDG autostart entry `$XDG_CONFIG_HOME/autostart/harbinet.desktop`
// (freedesktop Desktop Application Autostart and Desktop Entry specifications).
//
// The entry counts as on when the file exists and is not hidden ("Hidden=true" in its
// "[Desktop Entry]" group; a user may hide an entry rather than delete it). Turning it on
// writes the file whole (atomically), with an Exec line that quotes the program's path so a
// path with spaces or quotes starts the same program; turning it off removes the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace harbinet::autostartEntry {

// `$XDG_CONFIG_HOME/autostart/harbinet.desktop`, with ~/.config when the variable is unset
// or not absolute.
std::filesystem::path defaultPath();

bool isEnabled(const std::filesystem::path& entry);

// The Exec value that starts `program` without arguments: the path in double quotes with
// '"', '`', '$' and '\' escaped by a backslash, then '\' escaped again for the string value
// and '%' doubled (field codes). None for a path holding a control character.
std::optional<std::string> execValue(const std::filesystem::path& program);

// The whole entry for `program`; none as for `execValue`.
std::optional<std::string> contents(const std::filesystem::path& program);

// Writes the entry; returns why it failed.
std::optional<std::string> enable(const std::filesystem::path& entry, const std::filesystem::path& program);
// Removes the entry (nothing to do when absent); returns why it failed.
std::optional<std::string> disable(const std::filesystem::path& entry);

} // namespace harbinet::autostartEntry

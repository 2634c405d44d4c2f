// The application's log file: the loggers "app" and "sync" (see AppLog.h and the core's
// logger look-ups) write to one size-bounded rotating file in the user's state folder,
// `$XDG_STATE_HOME/Harbinet/harbinet.log` (else ~/.local/state/Harbinet), and to stderr.
//
// Every line opens with its time in UTC, "[2024-03-20T12:00:00.000Z]", so the export of the
// settings' Advanced tab can read each line's time back and keep the last 24 hours. The folder
// is private to the user (0700) and each file 0600: lines may carry account names and server
// error texts. At most three files of 5 MiB are kept; older lines drop out.
//
// Debug lines are written only while debug logging is on (the "DebugLoggingUntil" moment of
// the settings lies ahead); otherwise the loggers write info and above.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace harbinet::appLogFile {

inline constexpr std::size_t maxFileBytes = 5 * 1024 * 1024;
inline constexpr std::size_t maxRotatedFiles = 2; // beside the current file
// spdlog's pattern, written in UTC: "[<ISO 8601 time>Z] [<logger>] [<level>] <message>".
inline constexpr const char* pattern = "[%Y-%m-%dT%H:%M:%S.%eZ] [%n] [%l] %v";

// `$XDG_STATE_HOME/Harbinet` when the variable holds an absolute path, else
// `$HOME/.local/state/Harbinet`.
std::filesystem::path defaultFolder();
// The current file in `folder`; rotated files are "harbinet.1.log", "harbinet.2.log".
std::filesystem::path currentFile(const std::filesystem::path& folder);

// Creates the folder and registers the loggers "app" and "sync" over the rotating file and
// stderr, replacing earlier ones of those names. Returns why the file could not be opened,
// in which case the loggers write to stderr alone.
std::optional<std::string> install(const std::filesystem::path& folder);

// Debug lines on or off for the registered loggers (and the default logger).
void setDebug(bool on);

// The time a log line opens with, or none for a line that does not open with one (the
// second line of a message that holds a line break).
std::optional<std::chrono::system_clock::time_point> lineTime(std::string_view line);

// The lines of the log files in `folder` written at or after `since`, oldest file first, each
// ended by a line feed. A line without a time of its own goes with the line before it.
// Unreadable or missing files give nothing.
std::string linesSince(const std::filesystem::path& folder, std::chrono::system_clock::time_point since);

} // namespace harbinet::appLogFile

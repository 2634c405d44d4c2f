// Runs the Outlook automation script, one command per process, and turns how it ended into the
// connector's errors.
//
// The interpreter ("/usr/bin/osascript -l JavaScript" where the script's host exists) is started
// from its absolute path with an argument vector: interpreter arguments, the script path, then
// the command and its payload, never through a shell. Standard output is the answer; on a
// non-zero exit, standard error is classified by errorFromStandardError. The script sets no time
// limit of its own, so a run that has not ended after `timeout` is killed and fails, instead of
// keeping its source's sync running for ever.
#pragma once

#include "Sync/Contract/SyncError.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harbinet {

class ProcessAbort;

// Given the command and its payload, returns what the script printed on standard output
// (UTF-8, invalid bytes replaced by U+FFFD). Throws SyncError, or std::system_error when the
// interpreter can't be started. Safe to call from several threads at once.
using OutlookScriptRun = std::function<std::string(const std::vector<std::string>& arguments)>;

namespace outlookScriptRunner {

struct Interpreter {
    std::string executable = "/usr/bin/osascript";
    std::vector<std::string> arguments = {"-l", "JavaScript"}; // placed before the script path
};

// Generous: a "list" of a large mailbox's calendars through Apple events can take minutes.
inline constexpr std::chrono::minutes defaultTimeout{10};

OutlookScriptRun make(std::filesystem::path scriptPath, Interpreter interpreter = {},
                      std::chrono::milliseconds timeout = defaultTimeout,
                      std::shared_ptr<const ProcessAbort> abort = nullptr);

// The error for a run that exited with a non-zero status, from its standard error; the first
// matching row decides: Automation permission (-1743, "not authorized"), no answer from Outlook
// (-1728, -1708, -10000, "can't get"), Outlook missing (-600, "can't find application",
// "not running"), else a server error with the trimmed text cut to 200 user-perceived characters.
SyncError errorFromStandardError(std::string_view standardError);

} // namespace outlookScriptRunner
} // namespace harbinet

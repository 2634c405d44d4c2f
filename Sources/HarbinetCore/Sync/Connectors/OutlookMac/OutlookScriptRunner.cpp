// Runs the Outlook automation script, one command per process, and turns how it ended into the
// connector's errors.
#include "Sync/Connectors/OutlookMac/OutlookScriptRunner.h"

#include "Platform/ProcessAbort.h"
#include "Platform/ProcessRunner.h"
#include "Util/UnicodeText.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

namespace harbinet::outlookScriptRunner {
namespace {

constexpr const char* accessDeniedText = "Allow Harbinet to control Microsoft Outlook in System Settings "
                                         "\u203A Privacy & Security \u203A Automation.";
constexpr const char* noAnswerText =
    "Outlook didn't answer. New Outlook for Mac can't be synced by other apps: turn off New Outlook "
    "(Outlook \u203A Legacy Outlook), or add your account as a Microsoft 365 source instead.";
constexpr const char* notInstalledText = "Microsoft Outlook isn't installed or couldn't be opened.";

// Lets the phrases below match in whatever capitals the script reports them. The lambda takes
// unsigned char because std::tolower is undefined for negative values, which the bytes of
// non-ASCII text are where char is signed.
std::string lowercasedAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// A case-sensitive substring search, so phrases have to be given in lower case and searched for in
// lowercased text.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

// Whole minutes are cut, not rounded: 90,000 ms reads "1 minute". Only a timeout below one minute
// is told in seconds.
std::string minutesText(std::chrono::milliseconds timeout) {
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout).count();
    if (minutes >= 1) {
        return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    }
    // Rounded up, so 1,500 ms reads "2 seconds"; the lower bound of 1 keeps a zero timeout from
    // reading "0 seconds".
    const auto seconds = std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(timeout).count());
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

} // namespace

// The order of the tests matters: text that holds both -1743 and -1728 is reported as missing
// permission. The phrases contain a straight apostrophe, so a message written with a typographic
// one is recognised by its code alone.
SyncError errorFromStandardError(std::string_view standardError) {
    const auto lower = lowercasedAscii(standardError);
    if (containsAny(standardError, {"-1743"}) || containsAny(lower, {"not authorized"})) {
        return SyncError::accessDenied(accessDeniedText);
    }
    if (containsAny(standardError, {"-1728", "-1708", "-10000"}) || containsAny(lower, {"can't get"})) {
        return SyncError::notConfigured(noAnswerText);
    }
    if (containsAny(standardError, {"-600"}) ||
        containsAny(lower, {"can't find application", "not running"})) {
        return SyncError::notConfigured(notInstalledText);
    }
    // Trimmed before the cut, so that surrounding white space uses up none of the 200 characters.
    return SyncError::server("Outlook: " +
                             unicodeText::firstCharacters(unicodeText::trimmed(standardError), 200));
}

// Starts nothing itself; each call of the returned function runs one process. The function owns
// its path and interpreter and shares ownership of `abort`, so the caller may let go of its own.
OutlookScriptRun make(std::filesystem::path scriptPath, Interpreter interpreter,
                      std::chrono::milliseconds timeout, std::shared_ptr<const ProcessAbort> abort) {
    return [scriptPath = std::move(scriptPath), interpreter = std::move(interpreter), timeout,
            abort = std::move(abort)](const std::vector<std::string>& command) {
        // A fresh copy for each call, since appending to the captured list would carry one command
        // over into the next. With the default interpreter and the command {"list"} the result is
        // "-l", "JavaScript", the script path, "list".
        std::vector<std::string> arguments = interpreter.arguments;
        arguments.push_back(scriptPath.string());
        arguments.insert(arguments.end(), command.begin(), command.end());

        const auto result = processRunner::run(interpreter.executable, arguments, timeout, abort.get());
        switch (result.ending) {
        case ProcessResult::Ending::timedOut:
            throw SyncError::server("Outlook: the script didn't finish within " + minutesText(timeout) + ".");
        case ProcessResult::Ending::aborted:
            throw SyncError::server("Outlook: the script was stopped.");
        case ProcessResult::Ending::exited:
        // Neither ending is a verdict yet: succeeded() below decides whether the run counts as an
        // answer or an error.
        case ProcessResult::Ending::signalled:
            break;
        }
        if (!result.succeeded()) {
            // Repaired first, because the text can end up inside the error's message.
            throw errorFromStandardError(unicodeText::repaired(result.standardError));
        }
        return unicodeText::repaired(result.standardOutput);
    };
}

} // namespace harbinet::outlookScriptRunner

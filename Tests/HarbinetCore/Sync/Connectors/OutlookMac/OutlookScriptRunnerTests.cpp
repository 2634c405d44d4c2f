// The Outlook script runner: the interpreter gets an argument vector, a failed run's standard
// error becomes the right error, garbage bytes are repaired, and a hung script is cut off.
#include "Platform/ProcessAbort.h"
#include "SourceDir.h"
#include "Support/TempDir.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptLocation.h"
#include "Sync/Connectors/OutlookMac/OutlookScriptRunner.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

const std::string accessDenied = "Allow Harbinet to control Microsoft Outlook in System Settings \u203A "
                                 "Privacy & Security \u203A Automation.";
const std::string noAnswer =
    "Outlook didn't answer. New Outlook for Mac can't be synced by other apps: turn off New Outlook "
    "(Outlook \u203A Legacy Outlook), or add your account as a Microsoft 365 source instead.";
const std::string notInstalled = "Microsoft Outlook isn't installed or couldn't be opened.";

TEST(OutlookScriptErrorTest, StandardErrorIsClassifiedByTheFirstMatchingRow) {
    // 300 letters a..z repeated after two blank lines: the first 200 after trimming are kept.
    std::string letters;
    // The letters cycle, so a cut at the wrong place or from the wrong end changes the text.
    for (int i = 0; i < 300; ++i) {
        letters += static_cast<char>('a' + i % 26);
    }
    std::string accented;
    // Each character takes three bytes in UTF-8, one for the letter and two for the accent. The
    // limit of 200 counts whole characters, so 600 bytes are kept and no accent is split from its
    // letter.
    for (int i = 0; i < 250; ++i) {
        accented += "e\u0301"; // two code points, one character
    }
    struct Case {
        std::string standardError;
        SyncError expected;
    };
    // The order of the rules matters: "Error -1743: Can't get calendar 1." fits both the access
    // rule and the no-answer rule, and access comes first. Letter case is ignored. Text that fits
    // no rule is trimmed, including the Unicode spaces, cut and put after "Outlook: ", which
    // stands alone when there was no output.
    const Case cases[] = {
        {"execution error: Not authorized to send Apple events to Microsoft Outlook. (-1743)",
         SyncError::accessDenied(accessDenied)},
        {"Error -1743: Can't get calendar 1.", SyncError::accessDenied(accessDenied)},
        {"NOT AUTHORIZED", SyncError::accessDenied(accessDenied)},
        {"execution error: Can'T gEt object.", SyncError::notConfigured(noAnswer)},
        {"execution error: (-1728)", SyncError::notConfigured(noAnswer)},
        {"error -1708", SyncError::notConfigured(noAnswer)},
        {"AppleEvent handler failed (-10000)", SyncError::notConfigured(noAnswer)},
        {"execution error: Application isn't running. (-600)", SyncError::notConfigured(notInstalled)},
        {"Can't find application \"Microsoft Outlook\"", SyncError::notConfigured(notInstalled)},
        {"Outlook is Not Running", SyncError::notConfigured(notInstalled)},
        {"-600", SyncError::notConfigured(notInstalled)},
        {"\n\n" + letters, SyncError::server("Outlook: " + letters.substr(0, 200))},
        {"", SyncError::server("Outlook: ")},
        {" \t boom \r\n", SyncError::server("Outlook: boom")},
        {"\u2003" + accented + "\u00A0", SyncError::server("Outlook: " + accented.substr(0, 200 * 3))},
        {"can\u2019t get", SyncError::server("Outlook: can\u2019t get")}, // only the ASCII apostrophe matches
    };
    for (const auto& c : cases) {
        const auto error = outlookScriptRunner::errorFromStandardError(c.standardError);
        EXPECT_EQ(error, c.expected) << "stderr: " << c.standardError << "\ngot: " << error.what();
    }
}

class OutlookScriptRunnerTest : public ::testing::Test {
protected:
    OutlookScriptRun runnerFor(const std::string& body, std::chrono::milliseconds timeout = 60s,
                               std::shared_ptr<const ProcessAbort> abort = nullptr) {
        // Every call writes to the same path, so a second one in a test replaces the first script;
        // use a runner before making the next.
        const auto path = dir.file("OutlookCalendar.js");
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before anything runs it.
        std::ofstream(path) << body << "\n";
        // The fake interpreter is the shell; "-e" stands in for osascript's "-l JavaScript".
        return outlookScriptRunner::make(path, {"/bin/sh", {"-e"}}, timeout, std::move(abort));
    }

    // Has to outlive the runners, which start the script by its path in this directory.
    test::TempDir dir;
};

TEST_F(OutlookScriptRunnerTest, InterpreterGetsItsArgumentsTheScriptAndTheCommandVerbatim) {
    // The shell's printf repeats its format for each argument, so a bar closes each one and shows
    // where it ends. $0 is the script's path and $# the count of arguments, 2.
    const auto run = runnerFor("printf '%s|' \"$0\" \"$#\" \"$@\"");
    // Quotes, spaces and $(...) would be split or expanded if the arguments passed through a shell
    // command line; they have to arrive as one unchanged argument.
    const std::string payload = R"([{"key":"0","props":{"subject":"It's \"$(reboot)\"; a b"}}])";
    EXPECT_EQ(run({"write", payload}), dir.file("OutlookCalendar.js") + "|2|write|" + payload + "|");
}

TEST_F(OutlookScriptRunnerTest, NonZeroExitFailsWithTheClassifiedStandardError) {
    // The JSON on standard output is ignored once the exit status is not zero.
    const auto run =
        runnerFor("echo '{\"ignored\":true}'\necho 'execution error: Error (-1743)' >&2\nexit 1");
    try {
        run({"list"});
        ADD_FAILURE() << "a failed run returned";
    } catch (const SyncError& e) {
        EXPECT_EQ(e, SyncError::accessDenied(accessDenied));
    }
    try {
        // The shell kills itself, so there is no exit status of its own, yet the run still counts
        // as failed and its standard error is used.
        runnerFor("printf '  something odd  \\n' >&2; kill -KILL $$")({"check"});
        ADD_FAILURE() << "a killed run returned";
    } catch (const SyncError& e) {
        EXPECT_EQ(e, SyncError::server("Outlook: something odd"));
    }
}

TEST_F(OutlookScriptRunnerTest, SuccessDropsStandardErrorAndRepairsInvalidUtf8) {
    // The status is 0, so the -1743 on standard error is not classified. The three bytes FF, C0
    // and 80 are each invalid in UTF-8 here and give one replacement character apiece.
    const auto run = runnerFor("printf 'warning: -1743' >&2\nprintf '[\"ok\\377\\300\\200\"]'");
    EXPECT_EQ(run({"list"}), "[\"ok\uFFFD\uFFFD\uFFFD\"]");
}

TEST_F(OutlookScriptRunnerTest, AHungScriptIsCutOffAtTheTimeout) {
    const auto run = runnerFor("sleep 300", 300ms);
    try {
        run({"list"});
        ADD_FAILURE() << "a hung script returned";
    } catch (const SyncError& e) {
        // The limit of 300 ms is rounded up to a whole second in the message.
        EXPECT_EQ(e, SyncError::server("Outlook: the script didn't finish within 1 second."));
    }
}

TEST_F(OutlookScriptRunnerTest, QuitStopsARunningScript) {
    auto quit = std::make_shared<ProcessAbort>();
    // The abort is set before the run starts, so it has to be noticed even when it came first. The
    // sleep is shorter than the timeout: without the abort the script would end normally and
    // nothing would be thrown.
    quit->abort();
    EXPECT_THROW(runnerFor("sleep 300", 600s, quit)({"list"}), SyncError);
}

TEST_F(OutlookScriptRunnerTest, AMissingInterpreterFailsWithTheLaunchError) {
    // Making the runner doesn't start anything, so the missing tool shows only when it runs, as a
    // system_error and not as a SyncError.
    const auto run =
        outlookScriptRunner::make(dir.file("OutlookCalendar.js"), {dir.file("no-such-tool"), {}});
    EXPECT_THROW(run({"check"}), std::system_error);
}

TEST(OutlookScriptLocationTest, InstalledScriptFirstThenTheFallbackOnlyWhenTrustworthy) {
    test::TempDir resources;
    test::TempDir tree;
    const auto fallback = tree.path() / "OutlookCalendar.js";
    std::ofstream(fallback) << "// fallback\n";

    EXPECT_EQ(outlookScriptLocation::locate(resources.path(), std::nullopt), std::nullopt);
    EXPECT_EQ(outlookScriptLocation::locate(resources.path(), fallback), fallback);

    const auto installed = outlookScriptLocation::inResources(resources.path());
    // The path is worked out whether or not the file exists; it is created just below.
    EXPECT_EQ(installed, resources.path() / "Scripts" / "OutlookCalendar.js");
    std::filesystem::create_directories(installed.parent_path());
    // The modes are then set outright, because those of new files and directories depend on the
    // umask.
    std::ofstream(installed) << "// installed\n";
    ::chmod(installed.parent_path().c_str(), 0755);
    ::chmod(installed.c_str(), 0644);
    EXPECT_EQ(outlookScriptLocation::locate(resources.path(), fallback), installed);

    // A copy others could replace is not run.
    ::chmod(installed.c_str(), 0666);
    EXPECT_EQ(outlookScriptLocation::locate(resources.path(), fallback), fallback);
    ::chmod(installed.c_str(), 0644);
    ::chmod(installed.parent_path().c_str(), 0777);
    // The script's own mode is fine again, but anyone who can write to its directory can swap the
    // file, so it is refused. Without a fallback nothing is left to run.
    EXPECT_EQ(outlookScriptLocation::locate(resources.path(), std::nullopt), std::nullopt);
}

TEST(OutlookScriptLocationTest, TheSourceTreeFallbackExistsInDebugBuildsOnly) {
#ifdef HARBINET_DEBUG_BUILD
    EXPECT_EQ(outlookScriptLocation::developmentFallback(),
              std::filesystem::path(HARBINET_SOURCE_DIR) / "Resources/Scripts/OutlookCalendar.js");
#else
    // Without a fallback, other builds depend on the installed script alone.
    EXPECT_EQ(outlookScriptLocation::developmentFallback(), std::nullopt);
#endif
}

} // namespace
} // namespace harbinet

// The process runner: argument vectors reach the child verbatim, both pipes are drained without
// deadlock, exit statuses come back, and a hung or aborted child (with its own children) is killed.
#include "Platform/ProcessAbort.h"
#include "Platform/ProcessRunner.h"
#include "Support/TempDir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harbinet {
namespace {

using namespace std::chrono_literals;
using Ending = ProcessResult::Ending;

class ProcessRunnerTest : public ::testing::Test {
protected:
    // A /bin/sh script in the test's folder, run by the shell as its first argument.
    std::string script(const std::string& body) {
        const auto path = dir.file("child-" + std::to_string(++scripts) + ".sh");
        std::ofstream(path) << body << "\n";
        return path;
    }
    ProcessResult runScript(const std::string& body, std::vector<std::string> arguments = {},
                            std::chrono::milliseconds timeout = 60s, const ProcessAbort* abort = nullptr) {
        arguments.insert(arguments.begin(), script(body));
        return processRunner::run("/bin/sh", arguments, timeout, abort);
    }

    test::TempDir dir;
    int scripts = 0;
};

TEST_F(ProcessRunnerTest, ArgumentsReachTheChildVerbatimWithoutAShell) {
    const std::vector<std::string> arguments = {"write",      "",          "two words", "$HOME",
                                                "a;rm -rf /", "'\"`x`\"'", "ü\n2"};
    const auto result = runScript("printf '%s|' \"$#\" \"$@\"", arguments);
    EXPECT_TRUE(result.succeeded());
    std::string expected = std::to_string(arguments.size()) + "|";
    for (const auto& argument : arguments) {
        expected += argument + "|";
    }
    EXPECT_EQ(result.standardOutput, expected);
    EXPECT_EQ(result.standardError, "");
}

TEST_F(ProcessRunnerTest, LargeOutputOnBothStreamsIsReadCompletely) {
    // Each stream far exceeds a pipe's 64 KiB buffer, and the child fills standard error first:
    // a runner that read only standard output until its end would wait for ever.
    const auto result = runScript("head -c 3000000 /dev/zero | tr '\\0' e >&2\n"
                                  "head -c 2000001 /dev/zero | tr '\\0' o\n"
                                  "head -c 70000 /dev/zero | tr '\\0' E >&2");
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, std::string(2000001, 'o'));
    EXPECT_EQ(result.standardError, std::string(3000000, 'e') + std::string(70000, 'E'));
}

TEST_F(ProcessRunnerTest, ExitStatusesAndSignalsAreReported) {
    struct Case {
        const char* body;
        Ending ending;
        int status;
        const char* standardOutput;
        const char* standardError;
    };
    const Case cases[] = {
        {"echo done", Ending::exited, 0, "done\n", ""},
        {"echo partial; echo 'execution error: -1743' >&2; exit 1", Ending::exited, 1, "partial\n",
         "execution error: -1743\n"},
        {"exit 255", Ending::exited, 255, "", ""},
        {"printf 'no newline'; kill -TERM $$", Ending::signalled, 15, "no newline", ""},
    };
    for (const auto& c : cases) {
        const auto result = runScript(c.body);
        EXPECT_EQ(result.ending, c.ending) << c.body;
        EXPECT_EQ(result.status, c.status) << c.body;
        EXPECT_EQ(result.standardOutput, c.standardOutput) << c.body;
        EXPECT_EQ(result.standardError, c.standardError) << c.body;
        EXPECT_EQ(result.succeeded(), c.ending == Ending::exited && c.status == 0) << c.body;
    }
}

// True when the process is gone or a zombie waiting for its new parent to reap it.
bool ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string skip, state;
    if (!(stat >> skip)) {
        return true;
    }
    // The command field may hold blanks; the state follows its closing parenthesis.
    std::string rest((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = rest.rfind(')');
    return close != std::string::npos && rest.substr(close + 2, 1) == "Z";
}

TEST_F(ProcessRunnerTest, AHungChildAndItsChildrenAreKilledAtTheDeadline) {
    const auto pidFile = dir.file("grandchild.pid");
    const auto result = runScript("sleep 300 &\necho $! > '" + pidFile + "'\necho started\nwait", {}, 300ms);
    EXPECT_EQ(result.ending, Ending::timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "started\n");
    std::string grandchild;
    std::ifstream(pidFile) >> grandchild;
    ASSERT_FALSE(grandchild.empty());
    for (int i = 0; i < 100 && !ended(grandchild); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended(grandchild)) << "the sleep the script started outlived the timeout";
}

TEST_F(ProcessRunnerTest, AChildThatClosesItsPipesButKeepsRunningStillTimesOut) {
    const auto result = runScript("exec >&- 2>&-\nsleep 300", {}, 300ms);
    EXPECT_EQ(result.ending, Ending::timedOut);
}

TEST_F(ProcessRunnerTest, TheAbortHookEndsARunningChild) {
    ProcessAbort quit;
    std::thread quitter([&] {
        std::this_thread::sleep_for(100ms);
        quit.abort();
    });
    const auto result = runScript("echo waiting; sleep 300", {}, 600s, &quit);
    quitter.join();
    EXPECT_EQ(result.ending, Ending::aborted);
    EXPECT_TRUE(quit.aborted());

    // Once fired it stays fired: a later run is ended as well.
    EXPECT_EQ(runScript("sleep 300", {}, 600s, &quit).ending, Ending::aborted);
}

TEST_F(ProcessRunnerTest, DescriptorsOfTheCallerDoNotLeakIntoTheChild) {
    const int leaky = ::open(dir.path().c_str(), O_RDONLY); // deliberately without O_CLOEXEC
    ASSERT_GE(leaky, 0);
    const auto fd = std::to_string(leaky);
    const auto result = runScript("if [ -e /proc/$$/fd/" + fd + " ]; then echo leaked; else echo closed; fi");
    ::close(leaky);
    EXPECT_EQ(result.standardOutput, "closed\n");
}

TEST_F(ProcessRunnerTest, LaunchFailuresThrow) {
    EXPECT_THROW(processRunner::run("sh", {"-c", "true"}, 10s), std::invalid_argument);
    try {
        processRunner::run(dir.file("missing-interpreter"), {}, 10s);
        ADD_FAILURE() << "a missing program started";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
    const auto notExecutable = script("echo hi"); // written without the execute bit
    try {
        processRunner::run(notExecutable, {}, 10s);
        ADD_FAILURE() << "a file without the execute bit started";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EACCES);
    }
}

} // namespace
} // namespace harbinet

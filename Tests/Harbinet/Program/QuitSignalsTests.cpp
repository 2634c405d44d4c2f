// SIGTERM and SIGINT end the process: through the normal quit on the GUI thread, and at once
// when that thread is stuck past the grace time or a second signal comes. Each case runs in a
// child process, since the handlers and the application's stop switch last for the process.
#include "Platform/StopSignal.h"
#include "Program/QuitSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

class QuitSignals : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QuitSignals, SignalRunsTheQuitOnTheGuiThreadAndEndsWaits) {
    EXPECT_EXIT(
        {
            bool quitRan = false;
            quitSignals::install(
                QCoreApplication::instance(), [&quitRan] { quitRan = true; }, 30s);
            ::raise(SIGTERM);
            // The handler itself never quits: only the GUI thread's loop does.
            const bool ranInHandler = quitRan;
            QElapsedTimer waited;
            waited.start();
            while (!quitRan && waited.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            ::_exit(!ranInHandler && quitRan && StopSignal::application().stopped() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(QuitSignals, StuckGuiThreadStillEndsAfterTheGrace) {
    EXPECT_EXIT(
        {
            quitSignals::install(
                QCoreApplication::instance(), [] {}, 1s);
            ::raise(SIGTERM);
            // Busy for good: the event loop never runs again.
            for (;;) {
                ::pause();
            }
        },
        testing::ExitedWithCode(0), "the quit did not finish in time");
}

TEST_F(QuitSignals, SecondSignalEndsAtOnce) {
    EXPECT_EXIT(
        {
            quitSignals::install(
                QCoreApplication::instance(), [] {}, 600s);
            ::raise(SIGINT);
            ::raise(SIGTERM);
            ::_exit(3);
        },
        testing::ExitedWithCode(0), "quit signal repeated");
}

} // namespace
} // namespace harbinet

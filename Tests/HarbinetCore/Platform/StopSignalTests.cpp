// Guards the quit switch that waits end on: a wait on a fired switch ends at once, a switch
// fired from another thread ends a wait under way, and a wait on an unfired one runs its time.
#include "Platform/StopSignal.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace harbinet {
namespace {

using namespace std::chrono_literals;

TEST(StopSignal, FiredSwitchEndsWaitsAtOnceAndStaysFired) {
    StopSignal signal;
    EXPECT_FALSE(signal.stopped());
    EXPECT_TRUE(signal.sleepFor(0ms));
    EXPECT_TRUE(signal.sleepFor(-5ms));
    EXPECT_TRUE(signal.sleepFor(1ms));

    signal.stop();
    signal.stop();
    EXPECT_TRUE(signal.stopped());
    // An hour's wait returns at once: a hang here is the failure.
    EXPECT_FALSE(signal.sleepFor(1h));
    EXPECT_FALSE(signal.sleepFor(0ms));
}

TEST(StopSignal, SwitchFiredElsewhereEndsAWaitUnderWay) {
    StopSignal signal;
    auto waiting = std::async(std::launch::async, [&signal] { return signal.sleepFor(1h); });
    std::this_thread::sleep_for(20ms); // most likely inside the wait by now; either way it must end
    signal.stop();
    EXPECT_FALSE(waiting.get());
}

} // namespace
} // namespace harbinet

// Rebuild requests are debounced, run one at a time, and a request made stale by a newer one never runs.
#include "App/Model/RebuildScheduler.h"
#include "QtSupport/FakeTaskScheduler.h"

#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace harbinet;
using namespace std::chrono_literals;

namespace {

struct Recorder {
    std::mutex mutex;
    std::vector<int> ran;
    RebuildScheduler::Job job(int n) {
        return [this, n] {
            std::lock_guard lock(mutex);
            ran.push_back(n);
        };
    }
};

} // namespace

TEST(RebuildScheduler, BurstOfRequestsGivesOneRebuildAndOneReschedule) {
    test::FakeTaskScheduler gui;
    int after = 0;
    Recorder recorder;
    RebuildScheduler scheduler(gui, [&] { ++after; });

    scheduler.request(recorder.job(1), false);
    gui.advance(50ms);
    scheduler.request(recorder.job(2), false);
    gui.advance(100ms); // the first request's debounce ends here: it is stale
    scheduler.waitIdle();
    EXPECT_TRUE(recorder.ran.empty());
    gui.advance(50ms); // the second's ends here
    scheduler.waitIdle();
    gui.runPosted();

    EXPECT_EQ(recorder.ran, std::vector<int>{2});
    EXPECT_EQ(after, 1);
    EXPECT_EQ(scheduler.rebuildsRun(), 1u);
}

TEST(RebuildScheduler, ImmediateRequestDoesNotWaitForTheDebounce) {
    test::FakeTaskScheduler gui;
    int after = 0;
    Recorder recorder;
    RebuildScheduler scheduler(gui, [&] { ++after; });

    scheduler.request(recorder.job(1), true);
    scheduler.waitIdle();
    gui.runPosted();

    EXPECT_EQ(recorder.ran, std::vector<int>{1});
    EXPECT_EQ(after, 1);
}

TEST(RebuildScheduler, QueuedStaleRequestIsSkippedAndTheNewestCommitsLast) {
    test::FakeTaskScheduler gui;
    Recorder recorder;
    RebuildScheduler scheduler(gui, [] {});

    std::mutex gate;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    scheduler.request(
        [&] {
            std::unique_lock lock(gate);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            std::lock_guard record(recorder.mutex);
            recorder.ran.push_back(1);
        },
        true);
    {
        std::unique_lock lock(gate);
        cv.wait(lock, [&] { return started; });
    }
    // While rebuild 1 runs, two more arrive: 2 is queued, then made stale by 3.
    scheduler.request(recorder.job(2), true);
    scheduler.request(recorder.job(3), true);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    cv.notify_all();
    scheduler.waitIdle();

    EXPECT_EQ(recorder.ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(scheduler.rebuildsSkipped(), 1u);
}

TEST(RebuildScheduler, DebouncedRequestMakesAQueuedImmediateOneStale) {
    test::FakeTaskScheduler gui;
    Recorder recorder;
    RebuildScheduler scheduler(gui, [] {});
    scheduler.request(recorder.job(1), false);
    scheduler.request(recorder.job(2), false);
    gui.advance(150ms);
    scheduler.waitIdle();
    EXPECT_EQ(recorder.ran, std::vector<int>{2});
}

TEST(RebuildScheduler, StopReturnsAtOnceAndDropsWhatIsQueued) {
    test::FakeTaskScheduler gui;
    Recorder recorder;
    std::mutex gate;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    RebuildScheduler scheduler(gui, [] {});
    scheduler.request(
        [&] {
            std::unique_lock lock(gate);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; }); // a rebuild that takes its time
        },
        true);
    {
        std::unique_lock lock(gate);
        cv.wait(lock, [&] { return started; });
    }
    scheduler.request(recorder.job(2), true);

    // Called on another thread, so a stop that waits for the rebuild fails here instead of hanging.
    auto stopping = std::async(std::launch::async, [&] { scheduler.stop(); });
    const bool returned = stopping.wait_for(10s) == std::future_status::ready;
    EXPECT_TRUE(scheduler.stopRequested());
    {
        std::lock_guard lock(gate);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(returned) << "stop waited for the rebuild under way";
    scheduler.request(recorder.job(3), true);
    scheduler.waitIdle();
    EXPECT_TRUE(recorder.ran.empty()) << "neither the queued nor a later request runs";
}

TEST(RebuildScheduler, GoingAwayAsksTheRunningRebuildToStop) {
    test::FakeTaskScheduler gui;
    std::mutex gate;
    std::condition_variable cv;
    bool started = false;
    bool sawStop = false;
    {
        RebuildScheduler scheduler(gui, [] {});
        EXPECT_FALSE(scheduler.stopRequested());
        scheduler.request(
            [&] {
                {
                    std::lock_guard lock(gate);
                    started = true;
                }
                cv.notify_all();
                // A rebuild that would never end on its own.
                while (!scheduler.stopRequested()) {
                    std::this_thread::sleep_for(1ms);
                }
                sawStop = true;
            },
            true);
        std::unique_lock lock(gate);
        cv.wait(lock, [&] { return started; });
    } // the destructor returns only because the job saw the stop
    EXPECT_TRUE(sawStop);
}

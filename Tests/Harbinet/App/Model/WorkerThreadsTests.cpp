// The model's worker-thread owner: every thread it started is joined, those a worker starts
// included, and threads that have ended are collected when the next one starts.
#include "App/Model/WorkerThreads.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace harbinet;
using namespace std::chrono_literals;

TEST(WorkerThreads, JoinAllWaitsForEveryThreadAndThoseTheyStart) {
    WorkerThreads workers;
    std::atomic<int> ended{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 3; ++i) {
        workers.start([&, released] {
            released.wait();
            ++ended;
        });
    }
    // A worker that starts another one before it ends (as a check-in could).
    workers.start([&, released] {
        released.wait();
        workers.start([&] {
            std::this_thread::sleep_for(20ms);
            ++ended;
        });
        ++ended;
    });
    EXPECT_EQ(ended, 0);
    release.set_value();
    workers.joinAll();
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(workers.tracked(), 0u);
}

TEST(WorkerThreads, EndedThreadsAreCollectedWhenTheNextStarts) {
    WorkerThreads workers;
    for (int i = 0; i < 20; ++i) {
        workers.start([] {});
    }
    // Once the earlier threads have ended, a start leaves only itself tracked; kept threads
    // would pile up over a long session instead.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::size_t tracked = workers.tracked();
    while (tracked > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        workers.start([] {});
        tracked = workers.tracked();
    }
    EXPECT_EQ(tracked, 1u);
}

TEST(WorkerThreads, DestructorJoinsTheThreadsUnderWay) {
    std::atomic<bool> ended{false};
    {
        WorkerThreads workers;
        workers.start([&] {
            std::this_thread::sleep_for(30ms);
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
}

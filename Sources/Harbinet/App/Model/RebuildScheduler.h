// Collapses requests to rebuild the instance index into few rebuilds, run one at a time on a
// thread of their own.
//
// A request that is not immediate waits 150 ms on the GUI thread and is dropped when a newer
// request came meanwhile, so a burst gives one rebuild. Every request gets a generation
// number; the rebuild thread runs only the newest request handed to it and skips one that a
// newer request has made stale before it started. Rebuilds never overlap and run in request
// order, so a rebuild made with older preferences never commits after a newer one. After
// every rebuild that ran (whether it succeeded or not) `afterRebuild` runs on the GUI thread.
// A rebuild under way when the scheduler goes is asked to stop (`stopRequested`), so quitting
// does not wait for it to end.
#pragma once

#include "App/Model/TaskScheduler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace harbinet {

class RebuildScheduler final {
public:
    using Job = std::function<void()>; // one rebuild; runs on the rebuild thread, must not throw

    static constexpr std::chrono::milliseconds debounce{150};

    // `gui` must outlive the scheduler; `afterRebuild` runs on the GUI thread.
    RebuildScheduler(TaskScheduler& gui, std::function<void()> afterRebuild);
    // Asks a rebuild under way to stop and waits for it, drops the queued one and joins the
    // thread.
    ~RebuildScheduler();
    RebuildScheduler(const RebuildScheduler&) = delete;
    RebuildScheduler& operator=(const RebuildScheduler&) = delete;
    RebuildScheduler(RebuildScheduler&&) = delete;
    RebuildScheduler& operator=(RebuildScheduler&&) = delete;

    // Called on the GUI thread. Makes every earlier request stale and schedules `job`: at once
    // when `immediately`, else after the debounce.
    void request(Job job, bool immediately);

    // Blocks until no rebuild is queued or running (tests and shutdown paths).
    void waitIdle();
    // The quit: drops the queued rebuild, asks the one under way to stop and returns without
    // waiting for it; later requests are dropped. The destructor still joins the thread.
    void stop();
    // True once the scheduler is going away: a running job should end early. Any thread.
    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    // Rebuilds run and skipped so far.
    std::uint64_t rebuildsRun() const;
    std::uint64_t rebuildsSkipped() const;

private:
    void enqueue(std::uint64_t generation, Job job);
    void run();

    TaskScheduler& gui_;
    std::function<void()> afterRebuild_;

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::uint64_t latest_ = 0; // generation of the newest request
    std::optional<std::pair<std::uint64_t, Job>> queued_;
    bool running_ = false;
    bool stopping_ = false;
    std::atomic<bool> stopRequested_{false};
    std::uint64_t ran_ = 0;
    std::uint64_t skipped_ = 0;
    std::thread thread_;
};

} // namespace harbinet

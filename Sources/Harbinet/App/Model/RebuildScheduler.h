// Collapses requests to rebuild the instance index into few rebuilds, run one at a time on a
// thread of their own.
//
// A request that is not immediate waits 150 ms on the GUI thread and is dropped when a newer
// request came meanwhile, so a burst gives one rebuild. Every request gets a generation
// number; the rebuild thread runs only the newest request handed to it and skips one that a
// newer request has made stale before it started. Rebuilds never overlap and run in request
// order, so a rebuild made with older preferences never commits after a newer one. After
// every rebuild that ran (whether it succeeded or not) `afterRebuild` runs on the GUI thread.
#pragma once

#include "App/Model/TaskScheduler.h"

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
    // Waits for a rebuild under way, drops the queued one and joins the thread.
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
    std::uint64_t ran_ = 0;
    std::uint64_t skipped_ = 0;
    std::thread thread_;
};

} // namespace harbinet

// The owner of the application model's worker threads: the update check-ins and downloads,
// and the source removals that wait for a sync to end.
//
// Each piece of work gets its own thread, started here and tracked until it is joined, so no
// thread outlives its owner: `joinAll` (also run by the destructor) waits for every thread
// under way. Threads that have ended are joined when the next one starts, so a long session
// does not collect finished threads.
//
// Threads: `start` and `joinAll` may be called from any thread but not from a worker itself
// (a worker cannot join itself).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace harbinet {

class WorkerThreads final {
public:
    WorkerThreads() = default;
    // Joins every thread under way.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `work` on a new thread. An exception leaving `work` ends the program, as for any
    // thread: the work handles its own failures.
    void start(std::function<void()> work);
    // Blocks until every thread has ended, those started meanwhile by a worker included.
    void joinAll();
    // The threads started and not yet joined (ended or not).
    std::size_t tracked() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void joinEnded();

    mutable std::mutex mutex_;
    std::list<Worker> workers_;
};

} // namespace harbinet

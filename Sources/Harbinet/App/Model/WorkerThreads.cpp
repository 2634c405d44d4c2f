// The application model's worker threads: started, tracked and joined in one place. See
// WorkerThreads.h.
#include "App/Model/WorkerThreads.h"

#include <iterator>
#include <utility>

namespace harbinet {

WorkerThreads::~WorkerThreads() {
    joinAll();
}

void WorkerThreads::start(std::function<void()> work) {
    joinEnded();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), ended] {
        work();
        ended->store(true);
    });
    std::lock_guard lock(mutex_);
    workers_.push_back(Worker{std::move(thread), std::move(ended)});
}

void WorkerThreads::joinAll() {
    for (;;) {
        std::list<Worker> workers;
        {
            // Joined outside the lock: a worker may start another one before it ends, which
            // the next round joins.
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        if (workers.empty()) {
            return;
        }
        for (Worker& worker : workers) {
            worker.thread.join();
        }
    }
}

std::size_t WorkerThreads::tracked() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void WorkerThreads::joinEnded() {
    std::list<Worker> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->ended->load()) {
                ended.splice(ended.end(), workers_, it);
            }
            it = next;
        }
    }
    // These have left their work; joining only collects the thread.
    for (Worker& worker : ended) {
        worker.thread.join();
    }
}

} // namespace harbinet

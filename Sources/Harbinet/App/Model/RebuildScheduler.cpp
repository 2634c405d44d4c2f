// Debounced, serialised rebuilds of the instance index; see RebuildScheduler.h.
#include "App/Model/RebuildScheduler.h"

namespace harbinet {

RebuildScheduler::RebuildScheduler(TaskScheduler& gui, std::function<void()> afterRebuild)
    : gui_(gui), afterRebuild_(std::move(afterRebuild)), thread_([this] { run(); }) {}

RebuildScheduler::~RebuildScheduler() {
    stop();
    thread_.join();
}

void RebuildScheduler::stop() {
    stopRequested_.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.reset();
    }
    wake_.notify_all();
    idle_.notify_all();
}

void RebuildScheduler::request(Job job, bool immediately) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++latest_;
    }
    if (immediately) {
        enqueue(generation, std::move(job));
        return;
    }
    gui_.runAfter(debounce, [this, generation, job = std::move(job)]() mutable {
        enqueue(generation, std::move(job));
    });
}

void RebuildScheduler::enqueue(std::uint64_t generation, Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || generation != latest_) {
            // A newer request arrived during the debounce: this one is dropped unseen.
            ++skipped_;
            return;
        }
        if (queued_) {
            ++skipped_;
        }
        queued_.emplace(generation, std::move(job));
    }
    wake_.notify_all();
}

void RebuildScheduler::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || queued_.has_value(); });
        if (stopping_) {
            break;
        }
        auto [generation, job] = std::move(*queued_);
        queued_.reset();
        if (generation != latest_) {
            // Made stale by a newer request still in its debounce; that one rebuilds.
            ++skipped_;
            idle_.notify_all();
            continue;
        }
        running_ = true;
        lock.unlock();
        job();
        gui_.post(afterRebuild_);
        lock.lock();
        running_ = false;
        ++ran_;
        if (!queued_) {
            idle_.notify_all();
        }
    }
    running_ = false;
    idle_.notify_all();
}

void RebuildScheduler::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (!running_ && !queued_); });
}

std::uint64_t RebuildScheduler::rebuildsRun() const {
    std::lock_guard lock(mutex_);
    return ran_;
}

std::uint64_t RebuildScheduler::rebuildsSkipped() const {
    std::lock_guard lock(mutex_);
    return skipped_;
}

} // namespace harbinet

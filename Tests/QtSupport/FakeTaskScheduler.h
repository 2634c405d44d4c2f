// A task scheduler whose clock the test advances by hand; posted tasks run when the test says.
#pragma once

#include "App/Model/TaskScheduler.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace harbinet::test {

class FakeTaskScheduler final : public TaskScheduler {
public:
    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        timers_.push_back({now_ + delay, std::move(task)});
    }
    void post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(task));
    }
    // Moves the clock on and runs the timers that became due, earliest first.
    void advance(std::chrono::milliseconds by) {
        std::chrono::milliseconds until;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            until = now_;
        }
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                auto due = timers_.end();
                for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                    if (it->due <= until && (due == timers_.end() || it->due < due->due)) {
                        due = it;
                    }
                }
                if (due == timers_.end()) {
                    return;
                }
                task = std::move(due->task);
                timers_.erase(due);
            }
            task();
        }
    }
    // The timers set and not yet run.
    std::size_t timersWaiting() {
        std::lock_guard lock(mutex_);
        return timers_.size();
    }
    // Runs the posted tasks (and those they post) until none is left; returns how many ran.
    int runPosted() {
        int count = 0;
        for (;;) {
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(mutex_);
                tasks.swap(posted_);
            }
            if (tasks.empty()) {
                return count;
            }
            for (auto& task : tasks) {
                task();
                ++count;
            }
        }
    }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::function<void()> task;
    };
    std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    std::vector<Timer> timers_;
    std::vector<std::function<void()>> posted_;
};

} // namespace harbinet::test

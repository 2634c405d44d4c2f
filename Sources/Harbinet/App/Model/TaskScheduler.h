// Runs work later on the GUI thread: after a delay (the rebuild debounce) or as soon as the
// event loop gets to it (results of worker threads handed back to the GUI thread).
//
// The application uses QtTaskScheduler; tests use a fake whose clock they advance by hand,
// so the debounce is tested without waiting.
#pragma once

#include <chrono>
#include <functional>

namespace harbinet {

class TaskScheduler {
public:
    virtual ~TaskScheduler() = default;
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Runs `task` on the GUI thread once `delay` has passed. Called on the GUI thread.
    virtual void runAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
    // Runs `task` on the GUI thread in a later turn of its event loop. Callable from any thread.
    virtual void post(std::function<void()> task) = 0;

protected:
    TaskScheduler() = default;
};

} // namespace harbinet

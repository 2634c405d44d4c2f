// The task scheduler of the application: Qt single-shot timers and queued calls on the GUI
// thread's event loop, bound to a context object so nothing runs after it is gone.
#pragma once

#include "App/Model/TaskScheduler.h"

#include <QObject>
#include <QPointer>

namespace harbinet {

class QtTaskScheduler final : public TaskScheduler {
public:
    // `context` lives on the GUI thread; tasks are dropped once it is destroyed.
    explicit QtTaskScheduler(QObject* context);

    void runAfter(std::chrono::milliseconds delay, std::function<void()> task) override;
    void post(std::function<void()> task) override;

private:
    QPointer<QObject> context_;
};

} // namespace harbinet

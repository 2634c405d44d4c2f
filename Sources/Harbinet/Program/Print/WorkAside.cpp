// Work run beside the GUI thread's event loop (see WorkAside.h).
#include "Program/Print/WorkAside.h"

#include "App/UI/AppLog.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <thread>

namespace harbinet::workAside {

bool run(const std::function<void(const std::atomic<bool>& stop)>& work, const std::function<bool()>& poll,
         int pollMs) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work(stop);
        } catch (const std::exception& error) {
            appLog()->warn("Work beside the event loop failed: {}", error.what());
            failed = true;
        } catch (...) {
            failed = true;
        }
        done = true;
        // Posted, so a loop not yet running still sees it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setInterval(pollMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (poll && !stop && !poll()) {
            stop = true;
        }
    });
    timer.start();
    while (!done) {
        loop.exec();
        if (!done) {
            // The loop was left from outside: the application is quitting.
            stop = true;
            break;
        }
    }
    worker.join();
    return !stop && !failed;
}

} // namespace harbinet::workAside

// Work run beside the GUI thread's event loop (see WorkAside.h).
#include "Program/Print/WorkAside.h"

#include "App/UI/AppLog.h"

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace harbinet::workAside {

namespace {

// One thread kept for all the work: Qt's font and glyph caches belong to the thread that draws,
// and a new thread for every job would build them anew each time. Never deleted: it may still
// be needed while the application object goes.
QThreadPool& asideThread() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setExpiryTimeout(-1);
        return made;
    }();
    return *pool;
}

} // namespace

bool run(const std::function<void(const std::atomic<bool>& stop)>& work, const std::function<bool()>& poll,
         int pollMs) {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    QEventLoop loop;
    std::mutex endMutex;
    std::condition_variable endSignal;
    bool ended = false;
    asideThread().start([&] {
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
        const std::lock_guard lock(endMutex);
        ended = true;
        endSignal.notify_all();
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
    std::unique_lock lock(endMutex);
    endSignal.wait(lock, [&] { return ended; });
    return !stop && !failed;
}

} // namespace harbinet::workAside

// Work run beside the GUI thread's event loop (see WorkAside.h).
#include "Program/Print/WorkAside.h"

#include "App/UI/AppLog.h"

#include <QEventLoop>
#include <QPointer>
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

struct Started::State {
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::mutex mutex; // guards what follows
    std::condition_variable endSignal;
    bool ended = false;
    QPointer<QEventLoop> waiting; // the loop `wait` runs, told when the work ends
};

Started::Started(Work work) : state_(std::make_shared<State>()) {
    asideThread().start([state = state_, work = std::move(work)] {
        try {
            work(state->stop);
        } catch (const std::exception& error) {
            appLog()->warn("Work beside the event loop failed: {}", error.what());
            state->failed = true;
        } catch (...) {
            state->failed = true;
        }
        const std::lock_guard lock(state->mutex);
        state->ended = true;
        if (state->waiting) {
            // Posted, so a loop not yet running still sees it.
            QMetaObject::invokeMethod(state->waiting.data(), &QEventLoop::quit, Qt::QueuedConnection);
        }
        state->endSignal.notify_all();
    });
}

Started::~Started() {
    state_->stop = true;
    std::unique_lock lock(state_->mutex);
    state_->endSignal.wait(lock, [this] { return state_->ended; });
}

bool Started::ended() const {
    const std::lock_guard lock(state_->mutex);
    return state_->ended;
}

bool Started::wait(const std::function<bool()>& poll, int pollMs) {
    State& state = *state_;
    QEventLoop loop;
    {
        const std::lock_guard lock(state.mutex);
        state.waiting = &loop;
    }
    QTimer timer;
    timer.setInterval(pollMs);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (poll && !state.stop && !poll()) {
            state.stop = true;
        }
    });
    timer.start();
    while (!ended()) {
        loop.exec();
        if (!ended()) {
            // The loop was left from outside: the application is quitting.
            state.stop = true;
            break;
        }
    }
    std::unique_lock lock(state.mutex);
    state.endSignal.wait(lock, [&] { return state.ended; });
    state.waiting = nullptr;
    return !state.stop && !state.failed;
}

bool run(const Work& work, const std::function<bool()>& poll, int pollMs) {
    Started started(work);
    return started.wait(poll, pollMs);
}

} // namespace harbinet::workAside

// Qt timers and queued calls; see QtTaskScheduler.h.
#include "App/Model/QtTaskScheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace harbinet {

QtTaskScheduler::QtTaskScheduler(QObject* context) : context_(context) {}

void QtTaskScheduler::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    if (context_) {
        QTimer::singleShot(delay, context_.data(), std::move(task));
    }
}

void QtTaskScheduler::post(std::function<void()> task) {
    // QPointer is not thread-safe to read while the object dies; the context is the model,
    // which outlives the threads that post (it stops them in its destructor).
    if (QObject* context = context_.data()) {
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    }
}

} // namespace harbinet

#include "app/bridge/QtWindowThread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

void QtWindowThread::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool QtWindowThread::OnWindowThread() const {
    return QThread::currentThread() == thread();
}

QtWindowThread::TimerId QtWindowThread::StartTimer(int intervalMs, bool singleShot,
                                                   std::function<void()> tick) {
    const TimerId id = next_++;
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, [this, id, singleShot, tick = std::move(tick)] {
        // A single shot is done once it has run; tick may start another timer meanwhile.
        if (singleShot) StopTimer(id);
        tick();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

// Deleted later: a timer may be stopped from its own tick.
void QtWindowThread::StopTimer(TimerId timer) {
    const auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

#include "app/QtWindowThread.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

QtWindowThread::QtWindowThread(QObject* parent) : QObject(parent) {}

void QtWindowThread::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

bool QtWindowThread::OnWindowThread() const {
    return QThread::currentThread() == thread();
}

QtWindowThread::TimerId QtWindowThread::StartTimer(int intervalMs, bool singleShot,
                                                   std::function<void()> tick) {
    const TimerId id = nextTimer_++;
    auto* timer = new QTimer(this);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, [this, id, singleShot, tick = std::move(tick)] {
        // A single shot is over once it ticked: its timer goes before the tick may start another.
        if (singleShot) StopTimer(id);
        tick();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void QtWindowThread::StopTimer(TimerId timer) {
    const auto found = timers_.find(timer);
    if (found == timers_.end()) return;
    found->second->stop();
    found->second->deleteLater();
    timers_.erase(found);
}

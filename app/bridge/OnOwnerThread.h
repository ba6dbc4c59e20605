#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <utility>

// Runs call on owner's thread without waiting: lines and progress that only show. Calls keep
// their order among themselves. A call made on the owner's thread runs at once.
template <class Call>
void TellOwnerThread(QObject* owner, Call&& call) {
    if (QThread::currentThread() == owner->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(owner, std::forward<Call>(call), Qt::QueuedConnection);
}

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

// Calls from the operation thread into objects of the GUI thread. A call made on the owner's
// thread runs at once, as before.

// Runs call on owner's thread and waits for its result: questions to the operator, values read
// from widgets, anything the caller must not run ahead of.
template <class Call>
auto AskOwnerThread(QObject* owner, Call&& call) -> std::invoke_result_t<Call> {
    using Result = std::invoke_result_t<Call>;
    if (QThread::currentThread() == owner->thread()) return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(owner, std::forward<Call>(call), Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            owner, [&result, &call] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Runs call on owner's thread without waiting: lines and progress that only show. Calls keep
// their order among themselves and with the questions.
template <class Call>
void TellOwnerThread(QObject* owner, Call&& call) {
    if (QThread::currentThread() == owner->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(owner, std::forward<Call>(call), Qt::QueuedConnection);
}

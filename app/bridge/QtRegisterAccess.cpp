#include "app/bridge/QtRegisterAccess.h"

#include "app/bridge/RegisterThread.h"

void QtRegisterAccess::PostWork(std::function<std::function<void()>(tessel::CardRegister&)> work,
                                std::function<void()> unanswered) {
    using Deliver = std::function<void()>;
    cards_.Post<Deliver>(std::move(work), this,
                         [unanswered = std::move(unanswered)](std::optional<Deliver> deliver) {
                             if (deliver)
                                 (*deliver)();
                             else
                                 unanswered();
                         });
}

std::string QtRegisterAccess::NoAnswerReason() const {
    return cards_.NoAnswerReason();
}

void QtRegisterAccess::CancelWaits() {
    cards_.CancelWaits();
}

void QtRegisterAccess::ResumeCalls() {
    cards_.ResumeCalls();
}

void QtRegisterAccess::WhenChanged(std::function<void()> changed) {
    connect(&cards_, &RegisterThread::Changed, this, std::move(changed));
}

void QtRegisterAccess::WhenWaiting(std::function<void(bool waiting)> waiting) {
    connect(&cards_, &RegisterThread::Waiting, this, std::move(waiting));
}

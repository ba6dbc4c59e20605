#pragma once

#include <QObject>

#include "desk/RegisterAccess.h"

class RegisterThread;

// The register's thread as the workstation core reaches it. Answers and signals come back to
// this object on the GUI thread, and stop with it: it must go before what they call.
class QtRegisterAccess : public QObject, public tessel::RegisterAccess {
    Q_OBJECT

  public:
    explicit QtRegisterAccess(RegisterThread& cards, QObject* parent = nullptr)
        : QObject(parent), cards_(cards) {}

    void PostWork(std::function<std::function<void()>(tessel::CardRegister&)> work,
                  std::function<void()> unanswered) override;
    std::string NoAnswerReason() const override;
    void CancelWaits() override;
    void ResumeCalls() override;
    void WhenChanged(std::function<void()> changed) override;
    void WhenWaiting(std::function<void(bool waiting)> waiting) override;

  private:
    RegisterThread& cards_;
};

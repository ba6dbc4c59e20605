#pragma once

#include <QObject>
#include <map>

#include "desk/WindowThread.h"

class QTimer;

// The GUI thread as the workstation core sees it: calls are queued to this object, which lives
// on the GUI thread, and timers are QTimers of its own. Calls still queued when it goes are
// dropped.
class QtWindowThread : public QObject, public tessel::WindowThread {
    Q_OBJECT

  public:
    explicit QtWindowThread(QObject* parent = nullptr) : QObject(parent) {}

    void Post(std::function<void()> call) override;
    bool OnWindowThread() const override;
    TimerId StartTimer(int intervalMs, bool singleShot, std::function<void()> tick) override;
    void StopTimer(TimerId timer) override;

  private:
    std::map<TimerId, QTimer*> timers_;
    TimerId next_ = 1;
};

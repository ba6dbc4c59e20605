#pragma once

#include <QObject>
#include <functional>
#include <map>

#include "desk/WindowThread.h"

class QTimer;

// The Qt window's thread as the workstation core reaches it: posted calls are queued to this
// object's thread, timers are QTimers. Calls posted and not yet run when it goes are dropped.
class QtWindowThread : public QObject, public tessel::WindowThread {
    Q_OBJECT

  public:
    explicit QtWindowThread(QObject* parent = nullptr);

    // tessel::WindowThread
    void Post(std::function<void()> call) override;
    bool OnWindowThread() const override;
    TimerId StartTimer(int intervalMs, bool singleShot, std::function<void()> tick) override;
    void StopTimer(TimerId timer) override;

  private:
    TimerId nextTimer_ = 1;
    std::map<TimerId, QTimer*> timers_;
};

#pragma once

#include <QObject>
#include <QThread>
#include <functional>

// Runs the card operations on a thread of their own, one at a time in the order given, so that
// the window stays alive while they work. The operation never touches a widget: it reaches the
// window through the operator and link-window interfaces, which call over to the GUI thread.
class OperationRunner : public QObject {
    Q_OBJECT

  public:
    explicit OperationRunner(QObject* parent = nullptr);
    // Waits for the operation thread, which must have nothing left to run.
    ~OperationRunner() override;

    // Queues work for the operation thread; done then runs on this object's thread.
    void Run(std::function<void()> work, std::function<void()> done = {});

    // Called on this object's thread for each work as it is queued; what it returns runs on the
    // operation thread just before that work.
    void PrepareEachWork(std::function<std::function<void()>()> prepare) {
        prepare_ = std::move(prepare);
    }

    // Work queued or running.
    bool Busy() const { return pending_ > 0; }

    // Turns this thread's event loop (so that the operation's questions are answered) until
    // nothing is queued or running, or timeoutMs has passed; true when idle.
    bool WaitUntilIdle(int timeoutMs);

  signals:
    // The last queued work has ended.
    void Idle();

  private:
    QThread thread_;
    QObject* worker_;
    std::function<std::function<void()>()> prepare_;
    int pending_ = 0;
};

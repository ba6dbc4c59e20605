#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class OperationRunner;
class QPushButton;
class RegisterThread;
namespace tessel {
class ReaderLink;
}

// Runs the window's card operations on the operation thread: one card button's operation at a
// time, the controls shown running only once it takes a while, Cancel for work that offers it
// and for a long wait for the register, and the grace a closing window gives what runs.
class OperationController : public QObject {
    Q_OBJECT

  public:
    enum class Cancel { NotOffered, Offered };

    // Cancel is the status bar's button; showRunning greys the controls (true) or restores them.
    // Without a register there is no wait for it.
    OperationController(tessel::ReaderLink& link, RegisterThread* cards, QPushButton* cancelButton,
                        std::function<void(bool running)> showRunning, QObject* parent = nullptr);

    OperationRunner& Runner() const { return *runner_; }
    // Work is queued or running (batch issuing's polls included).
    bool Busy() const;

    // Queues a card operation unless one is already under way; ended then runs on this thread.
    void Start(std::function<void()> operation, Cancel cancel, std::function<void()> ended);

    // The window closes: true when nothing runs; otherwise what runs is pressed to end, and
    // Idle follows once it has.
    bool Close();
    // The window goes: what runs ends within the grace time, or the link stops waiting for it.
    void EndNow();

  signals:
    // The last queued work has ended.
    void Idle();

  private:
    void ShowRunning(bool running, bool cancellable);
    void CancelRunning();
    void OfferCancelForRegister(bool waiting);
    void PressToEnd();

    tessel::ReaderLink& link_;
    RegisterThread* cards_;
    QPushButton* cancelButton_;
    std::function<void(bool)> showRunning_;
    OperationRunner* runner_;
    bool queued_ = false;              // a card button's operation is queued or running
    bool cancelOffered_ = false;       // the running operation may be cancelled as a whole
    bool runningCancellable_ = false;  // the queued operation offers Cancel once shown running
    bool started_ = false;             // it has left the queue and runs
    QTimer showRunningTimer_;          // an operation long enough to grey the controls for
    QTimer registerWaitTimer_;         // a wait for the register long enough to offer Cancel
    QTimer closeTimer_;                // while closing waits for the operation
    int closeTicks_ = 0;
};

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desk/OperationThread.h"
#include "desk/RegisterAccess.h"
#include "desk/WhileAlive.h"
#include "desk/WindowThread.h"
#include "desk/WindowTimer.h"

namespace tessel {

class ReaderLink;

// The window's Cancel button: the operator presses it to end what runs.
class CancelView {
  public:
    virtual ~CancelView() = default;
    virtual void ShowCancel(bool shown, bool enabled) = 0;
};

// Runs the window's card operations on the operation thread: one card button's operation at a
// time, the controls shown running only once it takes a while, Cancel for work that offers it
// and for a long wait for the register, and the grace a closing window gives what runs. Used on
// the window's thread.
class OperationController {
  public:
    enum class Cancel { NotOffered, Offered };

    // showRunning greys the controls (true) or restores them; showError shows an error that
    // escaped an operation. Without a register there is no wait for it.
    OperationController(ReaderLink& link, RegisterAccess* cards, WindowThread& window,
                        CancelView& cancel, std::function<void(bool running)> showRunning,
                        std::function<void(const std::string&)> showError);

    OperationThread& Runner() { return runner_; }
    // Work is queued or running (batch issuing's polls included).
    bool Busy() const { return runner_.Busy(); }
    // Runs idle each time the last queued work has ended.
    void WhenIdle(std::function<void()> idle) { idle_.push_back(std::move(idle)); }

    // Queues a card operation unless one is already under way; ended then runs on the window's
    // thread.
    void Start(std::function<void()> operation, Cancel cancel, std::function<void()> ended);
    // The operator pressed Cancel: the wait for the register ends, and work that reads only
    // ends at its next frame.
    void CancelPressed();

    // The window closes: true when nothing runs; otherwise what runs is pressed to end, and the
    // idle callbacks follow once it has.
    bool Close();
    // The window goes: what runs ends within the grace time, or the link stops waiting for it.
    void EndNow();

  private:
    void ShowRunning(bool running, bool cancellable);
    void ShowCancel(bool shown, bool enabled);
    void OfferCancelForRegister(bool waiting);
    void PressToEnd();

    ReaderLink& link_;
    RegisterAccess* cards_;
    WindowThread& window_;
    CancelView& cancel_;
    std::function<void(bool)> showRunning_;
    std::vector<std::function<void()>> idle_;
    bool queued_ = false;              // a card button's operation is queued or running
    bool cancelOffered_ = false;       // the running operation may be cancelled as a whole
    bool runningCancellable_ = false;  // the queued operation offers Cancel once shown running
    bool started_ = false;             // it has left the queue and runs
    bool cancelShown_ = false;
    WindowTimer showRunningTimer_;   // an operation long enough to grey the controls for
    WindowTimer registerWaitTimer_;  // a wait for the register long enough to offer Cancel
    WindowTimer closeTimer_;         // while closing waits for the operation
    int closeTicks_ = 0;
    WhileAlive alive_;
    // Last: it ends its thread before anything that thread may post to goes.
    OperationThread runner_;
};

}  // namespace tessel

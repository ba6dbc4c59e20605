#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desk/WhileAlive.h"
#include "desk/WindowThread.h"

namespace tessel {

// Runs the card operations on a thread of their own, one at a time in the order given, so that
// the window stays alive while they work. The operation never touches a control: it reaches the
// window through the operator and link-window interfaces, which call over to the window's
// thread. Everything but the work itself happens on the window's thread.
class OperationThread {
  public:
    // showError shows an error that escaped a work, as one escaping a handler would be.
    OperationThread(WindowThread& window, std::function<void(const std::string&)> showError);
    // Ends the thread after the work under way; work still queued is dropped.
    ~OperationThread();
    OperationThread(const OperationThread&) = delete;
    OperationThread& operator=(const OperationThread&) = delete;

    // Queues work for the operation thread; done then runs on the window's thread.
    void Run(std::function<void()> work, std::function<void()> done = {});

    // Called for each work as it is queued; what it returns runs on the operation thread just
    // before that work.
    void PrepareEachWork(std::function<std::function<void()>()> prepare) {
        prepare_ = std::move(prepare);
    }

    // Work queued or running, or its done not yet run.
    bool Busy() const { return pending_ > 0; }
    // Runs idle each time the last queued work has ended (its done has run).
    void WhenIdle(std::function<void()> idle) { idle_.push_back(std::move(idle)); }

    // Waits here, on the window's thread, until nothing is queued or running and every done has
    // run, or timeoutMs has passed; true when idle. The operation's questions are answered
    // meanwhile.
    bool WaitUntilIdle(int timeoutMs);

  private:
    struct Job {
        std::function<void()> Start;
        std::function<void()> Work;
        std::function<void()> Done;
    };
    struct Ended {
        std::function<void()> Done;
        std::string Error;  // what escaped the work; empty when nothing did
    };
    void Work();
    // Runs the dones of the work that has ended. Window's thread.
    void Deliver();

    WindowThread& window_;
    std::function<void(const std::string&)> showError_;
    std::function<std::function<void()>()> prepare_;
    std::vector<std::function<void()>> idle_;
    int pending_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queued_;
    std::deque<Ended> ended_;
    bool stopping_ = false;
    WhileAlive alive_;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace tessel

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessel {

// The window's own thread as the workstation core sees it. Calls posted to it run there in the
// order posted, and timers tick there, so the core never touches a control from another thread.
// Qt implements it with a queued invokeMethod and QTimer; Win32 with PostMessageW and SetTimer.
class WindowThread {
  public:
    using TimerId = uint64_t;

    virtual ~WindowThread() = default;

    // Runs call on the window's thread after every call posted before it. Safe from any thread.
    virtual void Post(std::function<void()> call) = 0;
    // True on the window's thread itself.
    virtual bool OnWindowThread() const = 0;
    // Calls tick on the window's thread every intervalMs (once only when singleShot) until
    // StopTimer. Called on the window's thread.
    virtual TimerId StartTimer(int intervalMs, bool singleShot, std::function<void()> tick) = 0;
    // A stopped or unknown timer is left alone. Called on the window's thread.
    virtual void StopTimer(TimerId timer) = 0;

    // Runs call on the window's thread and waits for it: a question to the operator is a posted
    // call and a promise, never a blocking queued connection. On the window's thread it runs at
    // once.
    void Ask(const std::function<void()>& call);
    // Runs here and now, on the window's thread, every asked call still waiting for its turn: a
    // window that waits for the operation thread itself (it is going) must not wait for a
    // question that thread is asking.
    void AnswerWaitingAsks();

  private:
    struct Asked;
    static void Answer(Asked& asked);

    std::mutex askedMutex_;
    std::vector<std::shared_ptr<Asked>> waiting_;
};

}  // namespace tessel

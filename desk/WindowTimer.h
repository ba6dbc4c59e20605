#pragma once

#include <functional>
#include <optional>

#include "desk/WindowThread.h"

namespace tessel {

// One timer on the window's thread, started again or stopped at will; it stops when it goes.
// Used on the window's thread only.
class WindowTimer {
  public:
    explicit WindowTimer(WindowThread& window) : window_(window) {}
    ~WindowTimer() { Stop(); }
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // Starts it afresh: tick runs after intervalMs, and every intervalMs after that unless
    // singleShot.
    void Start(int intervalMs, bool singleShot, std::function<void()> tick);
    void Stop();
    // Started, and (single shot) not yet run.
    bool Active() const { return running_.has_value(); }

  private:
    WindowThread& window_;
    std::optional<WindowThread::TimerId> running_;
};

}  // namespace tessel

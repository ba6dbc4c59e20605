#include "desk/WindowTimer.h"

namespace tessel {

void WindowTimer::Start(int intervalMs, bool singleShot, std::function<void()> tick) {
    Stop();
    if (!singleShot) {
        running_ = window_.StartTimer(intervalMs, false, std::move(tick));
        return;
    }
    running_ = window_.StartTimer(intervalMs, true, [this, tick = std::move(tick)] {
        running_.reset();
        tick();
    });
}

void WindowTimer::Stop() {
    if (!running_) return;
    window_.StopTimer(*running_);
    running_.reset();
}

}  // namespace tessel

#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "desk/WindowThread.h"

namespace tessel::test {

// The window's thread as a test drives it: the thread that made it is the window's, posted calls
// wait in a queue until RunPosted, and timers tick when the test says.
class FakeWindowThread : public WindowThread {
  public:
    void Post(std::function<void()> call) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(call));
        ++postedEver_;
    }
    bool OnWindowThread() const override { return std::this_thread::get_id() == owner_; }
    TimerId StartTimer(int, bool, std::function<void()> tick) override {
        timers_.emplace(nextTimer_, std::move(tick));
        return nextTimer_++;
    }
    void StopTimer(TimerId timer) override { timers_.erase(timer); }

    // Runs the calls posted so far, and those they post, in order; how many ran.
    int RunPosted() {
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (posted_.empty()) return ran;
                call = std::move(posted_.front());
                posted_.pop_front();
            }
            call();
            ++ran;
        }
    }
    // How many calls were posted since the start.
    int PostedEver() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return postedEver_;
    }

  private:
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    int postedEver_ = 0;
    std::map<TimerId, std::function<void()>> timers_;
    TimerId nextTimer_ = 1;
};

}  // namespace tessel::test

#include <chrono>
#include <thread>

#include "link/Clock.h"

namespace tessel {

namespace {

class SteadyClock : public Clock {
  public:
    void SleepMs(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    uint32_t NowMs() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        // The tick wraps like a 32-bit millisecond counter; differences stay right across it.
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace tessel

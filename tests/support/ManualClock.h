#pragma once

#include <cstdint>

#include "link/Clock.h"

namespace tessel::test {

// A clock that only moves when told to: pauses and port waits advance it, nothing really waits.
class ManualClock : public Clock {
  public:
    void SleepMs(uint32_t milliseconds) override { now_ += milliseconds; }
    uint32_t NowMs() override { return now_; }
    void Advance(uint32_t milliseconds) { now_ += milliseconds; }

  private:
    uint32_t now_ = 0;
};

}  // namespace tessel::test

#pragma once

#include <cstdint>

namespace tessel {

// Pauses and the millisecond tick of the frame exchange; tests inject a fake one.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual void SleepMs(uint32_t milliseconds) = 0;
    virtual uint32_t NowMs() = 0;
};

// The real clock: a monotonic tick and a real pause.
Clock& SystemClock();

}  // namespace tessel

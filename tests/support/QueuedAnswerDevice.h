#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "vreader/SerialDevice.h"

namespace tessel::test {

// A device double that hands the host the bytes it queued, one per read; with nothing queued the
// host's read waits out its whole timeout.
class QueuedAnswerDevice : public SerialDevice {
  public:
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override {
        if (answer_.empty()) {
            waitedMs = timeoutMs;
            return false;
        }
        byte = answer_.front();
        answer_.pop_front();
        waitedMs = NextByteDelayMs();
        return true;
    }

  protected:
    // How long after the host's read the next queued byte arrives.
    virtual uint32_t NextByteDelayMs() { return 0; }

    void QueueAnswer(const uint8_t* bytes, size_t length) {
        answer_.insert(answer_.end(), bytes, bytes + length);
    }
    void QueueAnswer(const std::vector<uint8_t>& bytes) { QueueAnswer(bytes.data(), bytes.size()); }
    void QueueAnswer(uint8_t byte) { answer_.push_back(byte); }

  private:
    std::deque<uint8_t> answer_;
};

}  // namespace tessel::test

#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

constexpr uint8_t kFrameStart = 0xFD;
constexpr uint8_t kFrameEnd = 0xFE;
constexpr uint8_t kFrameEscape = 0xFF;
constexpr uint8_t kStatusCommand = 0x2A;

constexpr size_t kFrameBufferSize = 512;
// Every byte escaped: 10 + 2 * n bytes must fit the 512-byte buffer.
constexpr uint32_t kMaxRequestData = 251;
// Sequence, command, up to 508 data bytes and the two CRC bytes.
constexpr size_t kMaxFrameBytes = 512;
constexpr size_t kMinFrameBytes = 4;

// Builds the request frame (start, escaped sequence, command, data and CRC, end) into out and
// returns its length. Data beyond kMaxRequestData bytes is cut so that the frame always fits.
size_t BuildFrame(uint8_t sequence, uint8_t command, const uint8_t* data, uint32_t length,
                  uint8_t (&out)[kFrameBufferSize]);

// Collects one received frame byte by byte: unescapes, counts and checks the CRC. Damaged frames
// are dropped silently and the receiver waits for the next start byte.
class FrameReceiver {
  public:
    enum class State { Idle, InFrame, Escape };

    // True when this byte ended a frame of at least four bytes whose CRC is right; its bytes
    // (sequence, command, data, CRC) are then in Bytes().
    bool Push(uint8_t value);

    void Reset() { state_ = State::Idle; }
    State CurrentState() const { return state_; }
    const uint8_t* Bytes() const { return stored_; }
    size_t Count() const { return count_; }

  private:
    void Store(uint8_t value);

    State state_ = State::Idle;
    size_t count_ = 0;
    uint16_t crc_ = 0;
    uint8_t stored_[kMaxFrameBytes];
};

}  // namespace tessel

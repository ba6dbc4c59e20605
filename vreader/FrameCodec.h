#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::vreader {

// The reader's side of the serial framing: FD, sequence, command, data, CRC (low, high), FE, with
// 0xFD..0xFF escaped as FF (FF - value) everywhere between start and end.

// CRC-16/X-25 register update, table driven.
uint16_t CrcUpdate(uint16_t crc, uint8_t byte);

// The one's complement of the register over the bytes, as sent after the data.
uint16_t FrameCrc(const uint8_t* data, size_t length);

// A complete frame on the wire for sequence, command and data. crcFlip is XORed into the CRC
// sent, to make a damaged frame on purpose.
std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command, const uint8_t* data,
                                 size_t length, uint16_t crcFlip = 0);

// A frame the host sent, unescaped and checked.
struct HostFrame {
    uint8_t Sequence = 0;
    uint8_t Command = 0;
    std::vector<uint8_t> Data;
};

// Collects frames from the byte stream. Frames with a bad CRC, a bad escape, fewer than four or
// more than kMaxFrameBytes unescaped bytes are dropped silently, as a reader would.
class FrameReceiver {
  public:
    static constexpr size_t kMaxFrameBytes = 512;

    // Feeds one byte; true when it completed a good frame, which is then in frame.
    bool Push(uint8_t byte, HostFrame& frame);

    // Forgets a half-received frame (the line rate changed, or the bytes were garbled).
    void Reset() { state_ = State::Idle; }

  private:
    enum class State { Idle, InFrame, Escape };
    bool Store(uint8_t value);
    bool Finish(HostFrame& frame);

    State state_ = State::Idle;
    uint8_t bytes_[kMaxFrameBytes]{};
    size_t count_ = 0;
    uint16_t crc_ = 0xFFFF;
};

}  // namespace tessel::vreader

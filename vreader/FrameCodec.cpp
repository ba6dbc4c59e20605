#include "vreader/FrameCodec.h"

#include <array>

namespace tessel::vreader {

namespace {

constexpr uint8_t kStart = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kEscape = 0xFF;
constexpr uint16_t kGoodResidue = 0xF0B8;

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? static_cast<uint16_t>((value >> 1) ^ 0x8408) : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

void PutEscaped(std::vector<uint8_t>& out, uint8_t value) {
    if (value >= kStart) {
        out.push_back(kEscape);
        out.push_back(static_cast<uint8_t>(0xFF - value));
    } else {
        out.push_back(value);
    }
}

}  // namespace

uint16_t CrcUpdate(uint16_t crc, uint8_t byte) {
    return static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFF]);
}

uint16_t FrameCrc(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) crc = CrcUpdate(crc, data[i]);
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command, const uint8_t* data,
                                 size_t length, uint16_t crcFlip) {
    std::vector<uint8_t> out;
    out.reserve(10 + 2 * length);
    uint16_t crc = 0xFFFF;
    auto put = [&](uint8_t value) {
        crc = CrcUpdate(crc, value);
        PutEscaped(out, value);
    };
    out.push_back(kStart);
    put(sequence);
    put(command);
    for (size_t i = 0; i < length; ++i) put(data[i]);
    const uint16_t sent = static_cast<uint16_t>(~crc ^ crcFlip);
    PutEscaped(out, static_cast<uint8_t>(sent & 0xFF));
    PutEscaped(out, static_cast<uint8_t>(sent >> 8));
    out.push_back(kEnd);
    return out;
}

bool FrameReceiver::Push(uint8_t byte, HostFrame& frame) {
    if (byte == kStart) {
        state_ = State::InFrame;
        count_ = 0;
        crc_ = 0xFFFF;
        return false;
    }
    switch (state_) {
        case State::Idle:
            return false;
        case State::InFrame:
            if (byte == kEnd) {
                state_ = State::Idle;
                return Finish(frame);
            }
            if (byte == kEscape) {
                state_ = State::Escape;
                return false;
            }
            Store(byte);
            return false;
        case State::Escape:
            if (byte > 0x02) {
                state_ = State::Idle;
                return false;
            }
            state_ = State::InFrame;
            Store(static_cast<uint8_t>(0xFF - byte));
            return false;
    }
    return false;
}

bool FrameReceiver::Store(uint8_t value) {
    if (count_ == kMaxFrameBytes) {
        state_ = State::Idle;
        return false;
    }
    bytes_[count_++] = value;
    crc_ = CrcUpdate(crc_, value);
    return true;
}

bool FrameReceiver::Finish(HostFrame& frame) {
    if (count_ < 4 || crc_ != kGoodResidue) return false;
    frame.Sequence = bytes_[0];
    frame.Command = bytes_[1];
    frame.Data.assign(bytes_ + 2, bytes_ + count_ - 2);
    return true;
}

}  // namespace tessel::vreader

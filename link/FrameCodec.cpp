#include "link/FrameCodec.h"

#include "link/Crc16.h"

namespace tessel {

namespace {

size_t PutEscaped(uint8_t value, uint8_t* out, size_t at) {
    if (value >= kFrameStart) {
        out[at++] = kFrameEscape;
        out[at++] = static_cast<uint8_t>(0xFF - value);
    } else {
        out[at++] = value;
    }
    return at;
}

}  // namespace

size_t BuildFrame(uint8_t sequence, uint8_t command, const uint8_t* data, uint32_t length,
                  uint8_t (&out)[kFrameBufferSize]) {
    if (length > kMaxRequestData) length = kMaxRequestData;
    uint16_t crc = kCrcPreset;
    size_t at = 0;
    out[at++] = kFrameStart;
    crc = CrcUpdate(crc, sequence);
    at = PutEscaped(sequence, out, at);
    crc = CrcUpdate(crc, command);
    at = PutEscaped(command, out, at);
    for (uint32_t i = 0; i < length; ++i) {
        crc = CrcUpdate(crc, data[i]);
        at = PutEscaped(data[i], out, at);
    }
    const uint16_t check = static_cast<uint16_t>(~crc);
    at = PutEscaped(static_cast<uint8_t>(check & 0xFF), out, at);
    at = PutEscaped(static_cast<uint8_t>(check >> 8), out, at);
    out[at++] = kFrameEnd;
    return at;
}

bool FrameReceiver::Push(uint8_t value) {
    if (value == kFrameStart) {
        state_ = State::InFrame;
        count_ = 0;
        crc_ = kCrcPreset;
        return false;
    }
    switch (state_) {
        case State::Idle:
            return false;
        case State::InFrame:
            if (value == kFrameEnd) {
                state_ = State::Idle;
                return count_ >= kMinFrameBytes && crc_ == kCrcGoodResidue;
            }
            if (value == kFrameEscape) {
                state_ = State::Escape;
            } else {
                Store(value);
            }
            return false;
        case State::Escape:
            if (value <= 0x02) {
                state_ = State::InFrame;
                Store(static_cast<uint8_t>(0xFF - value));
            } else {
                state_ = State::Idle;
            }
            return false;
    }
    return false;
}

void FrameReceiver::Store(uint8_t value) {
    if (count_ >= kMaxFrameBytes) {
        state_ = State::Idle;
        return;
    }
    stored_[count_++] = value;
    crc_ = CrcUpdate(crc_, value);
}

}  // namespace tessel

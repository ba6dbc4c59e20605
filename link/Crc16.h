#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// CRC-16/X-25, the frame check sequence of the reader frames.
constexpr uint16_t kCrcPreset = 0xFFFF;
// The register after a good frame has been run through it, its two CRC bytes included.
constexpr uint16_t kCrcGoodResidue = 0xF0B8;

constexpr uint16_t CrcUpdate(uint16_t crc, uint8_t value) {
    uint16_t x = (crc ^ value) & 0xFF;
    for (int bit = 0; bit < 8; ++bit) x = (x & 1) ? (x >> 1) ^ 0x8408 : x >> 1;
    return static_cast<uint16_t>((crc >> 8) ^ x);
}

// The complemented register over the bytes: the value a sender puts into the frame, low byte
// first.
constexpr uint16_t FrameCheck(const uint8_t* data, size_t length) {
    uint16_t crc = kCrcPreset;
    for (size_t i = 0; i < length; ++i) crc = CrcUpdate(crc, data[i]);
    return static_cast<uint16_t>(~crc);
}

}  // namespace tessel

#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tessel {

// Class of every 8-bit character in a hex text: 0..15 a digit's value, 0xF0 a separator,
// 0xF1 the end of the text, 0xFF an invalid character (which also ends the text).
extern const std::array<uint8_t, 256> HexCharClass;

// Reads pairs of hex digits from text into output, at most maxBytes of them. Separators between
// pairs are skipped, a lone digit forms a byte of its own, and the first other character ends
// the parse. All maxBytes bytes of output are zeroed first. Returns the number of bytes found.
uint8_t ParseHexBytes(const char* text, uint8_t* output, uint8_t maxBytes);

// The byte texts the program writes, upper-case digits.
std::string FormatMaskText(const uint8_t bytes[8]);       // "00.11.22.33.44.55.66.77"
std::string FormatKeyText(const uint8_t key[16]);         // "00.11.22.33-44.55.66.77-..."
std::string FormatShownMaskText(const uint8_t bytes[5]);  // "00.11.22.33.44.00.00.00"
std::string FormatLogByte(uint8_t byte);                  // "A5 "

}  // namespace tessel

#include "issue/HexText.h"

#include <cstddef>
#include <cstdio>

namespace tessel {
namespace {

constexpr uint8_t kSeparator = 0xF0;
constexpr uint8_t kEnd = 0xF1;
constexpr uint8_t kInvalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeHexCharClass() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c : {0x0A, 0x0D, 0x20, 0x2C, 0x2D, 0x2E}) table[c] = kSeparator;
    table[0x00] = kEnd;
    table[0x2F] = kEnd;  // "/": a comment behind a key text
    return table;
}

bool IsDigit(uint8_t cls) {
    return cls < 16;
}

std::string FormatBytes(const uint8_t* bytes, size_t count, size_t groupSize) {
    std::string text;
    char digits[3];
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += (i % groupSize == 0) ? '-' : '.';
        std::snprintf(digits, sizeof digits, "%2.2X", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace

const std::array<uint8_t, 256> HexCharClass = MakeHexCharClass();

uint8_t ParseHexBytes(const char* text, uint8_t* output, uint8_t maxBytes) {
    for (uint8_t i = 0; i < maxBytes; ++i) output[i] = 0;
    if (text == nullptr) return 0;
    const auto next = [&text] { return HexCharClass[static_cast<uint8_t>(*text++)]; };
    uint8_t n = 0;
    while (n < maxBytes) {
        const uint8_t high = next();
        if (high == kSeparator) continue;
        if (!IsDigit(high)) return n;
        output[n++] = high;
        const uint8_t low = next();
        if (low == kSeparator) continue;
        if (!IsDigit(low)) return n;
        output[n - 1] = static_cast<uint8_t>(high * 16 + low);
    }
    return n;
}

std::string FormatMaskText(const uint8_t bytes[8]) {
    return FormatBytes(bytes, 8, 8);
}

std::string FormatKeyText(const uint8_t key[16]) {
    return FormatBytes(key, 16, 4);
}

std::string FormatShownMaskText(const uint8_t bytes[5]) {
    return FormatBytes(bytes, 5, 5) + ".00.00.00";
}

std::string FormatLogByte(uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%2.2X ", byte);
    return text;
}

}  // namespace tessel

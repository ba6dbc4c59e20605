#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "card/CryptoLibrary.h"

namespace tessel {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 8;

// The bytes between two guards, drawn once; the guards must come back untouched.
std::vector<uint8_t> DrawBetweenGuards(size_t length) {
    std::vector<uint8_t> buffer(length + 2 * kGuardBytes, kGuard);
    FillStrongRandom(buffer.data() + kGuardBytes, length);
    for (size_t i = 0; i < kGuardBytes; ++i) {
        EXPECT_EQ(buffer[i], kGuard) << "byte " << i << " before the range, length " << length;
        EXPECT_EQ(buffer[kGuardBytes + length + i], kGuard)
            << "byte " << i << " after the range, length " << length;
    }
    return {buffer.begin() + kGuardBytes, buffer.end() - kGuardBytes};
}

TEST(StrongRandom, FillsExactlyTheRangeWithFreshBytes) {
    // A challenge, and lengths across the system generator's largest single request.
    for (size_t length : {size_t{16}, size_t{0x10000}, size_t{0x10000 + 1}, size_t{200000}}) {
        const std::vector<uint8_t> first = DrawBetweenGuards(length);
        const std::vector<uint8_t> second = DrawBetweenGuards(length);
        EXPECT_NE(first, second) << "length " << length;
        // The tail of a long draw is filled as well as its head, not left as it was.
        const size_t tail = std::min<size_t>(length, 16);
        EXPECT_FALSE(
            std::all_of(first.end() - tail, first.end(), [](uint8_t b) { return b == kGuard; }))
            << "length " << length;
        if (length >= 0x10000) {
            std::array<bool, 256> seen{};
            for (uint8_t b : first) seen[b] = true;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "length " << length;
        }
    }
}

TEST(StrongRandom, EmptyRangeTouchesNothing) {
    EXPECT_TRUE(DrawBetweenGuards(0).empty());
}

}  // namespace
}  // namespace tessel

/*
 * Checks how facility, code and mask become a card number and how that number is written to and
 * read from a block. ComposeCardNumber gives a 64-bit number, EncodeWorkingNumber stores its low
 * bits from the first byte on, highest first, and DecodeWorkingNumber splits them again. Facility
 * and code show the low three bytes, the mask what lies above.
 */
#include <gtest/gtest.h>

#include <array>

#include "issue/WorkingCardNumber.h"

namespace tessel {
namespace {

using Bytes8 = std::array<uint8_t, 8>;

// value() throws when there is no number, so mode 3 is tested without this helper.
uint64_t Compose(int32_t facility, int code, const std::string& mask, uint8_t mode = 0) {
    return ComposeCardNumber(mode, facility, code, mask, CardState{}).value();
}

Bytes8 Encode(uint64_t number, int length) {
    Bytes8 bytes;
    EncodeWorkingNumber(number, length, bytes.data());
    return bytes;
}

TEST(WorkingCardNumber, WorkedExample) {
    const uint64_t number = Compose(12, 345, "00.00.00.00.00.00.00.00");
    // 12 * 65536 + 345 = 786432 + 345.
    EXPECT_EQ(number, 786777u);
    EXPECT_EQ(Encode(number, 24), (Bytes8{0x0C, 0x01, 0x59, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Encode(number, 48), (Bytes8{0, 0, 0, 0x0C, 0x01, 0x59, 0, 0}));

    for (int length : {24, 48}) {
        const ShownWorkingNumber shown = DecodeWorkingNumber(Encode(number, length).data(), length);
        EXPECT_EQ(shown.Facility, 12);
        EXPECT_EQ(shown.Code, 345);
        EXPECT_EQ(shown.MaskText, "00.00.00.00.00.00.00.00");
    }
}

TEST(WorkingCardNumber, EncodingCutsAndAligns) {
    // Seven bits 0001000 moved to the top of a byte give 0x10. Facility -1 keeps its low byte FF
    // within 24 bits, and a short mask text fills the highest bytes first.
    struct Case {
        uint64_t Number;
        int Length;
        Bytes8 Block;
    } cases[] = {
        {0x0102030405060708u, 64, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x0102030405060708u, 7, {0x10, 0, 0, 0, 0, 0, 0, 0}},  // low 7 bits 0001000
        {Compose(-1, 0, ""), 24, {0xFF, 0x00, 0x00, 0, 0, 0, 0, 0}},
        {Compose(0, 0, "01.02"), 64, {1, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.Number, c.Length), c.Block) << c.Length;
}

TEST(WorkingCardNumber, ShownValuesAddUpToTheNumber) {
    // 300 is 0x12C: the low byte 0x2C is shown as facility 44, and the 1 above it appears in the
    // mask's fifth byte.
    const uint64_t number = Compose(300, 7, "00.00.00.00.00.00.00.00");
    const ShownWorkingNumber shown = DecodeWorkingNumber(Encode(number, 48).data(), 48);
    EXPECT_EQ(shown.Facility, 44);
    EXPECT_EQ(shown.Code, 7);
    EXPECT_EQ(shown.MaskText, "00.00.00.00.01.00.00.00");
    EXPECT_EQ(Compose(shown.Facility, shown.Code, shown.MaskText), number);

    const ShownWorkingNumber seven = DecodeWorkingNumber(Encode(number, 7).data(), 7);
    EXPECT_EQ(seven.Facility, 0);
    // Seven bits cannot hold more than 127.
    EXPECT_LT(seven.Code, 128);
}

TEST(WorkingCardNumber, UidAndNoNumberModes) {
    CardState card{};
    card.UidLength = 7;
    const uint8_t uid[7] = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    std::copy(uid, uid + 7, card.Uid);
    const auto number = ComposeCardNumber(1, 99, 99, "FF", card);
    ASSERT_TRUE(number);
    // The first UID byte is the lowest of the number, so 04 11 22 is stored as 22 11 04. The given
    // facility, code and mask play no part.
    EXPECT_EQ(Encode(*number, 24), (Bytes8{0x22, 0x11, 0x04, 0, 0, 0, 0, 0}));

    EXPECT_FALSE(ComposeCardNumber(3, 12, 345, "", card));
}

TEST(WorkingCardNumber, NumberLength) {
    EXPECT_EQ(NumberLength(0), 48);
    EXPECT_EQ(NumberLength(7), 7);
    EXPECT_EQ(NumberLength(64), 64);
    EXPECT_EQ(NumberLength(200), 64);  // never a shift past the word
}

}  // namespace
}  // namespace tessel

/*
 * Checks the conversion between hex text and bytes in both directions. A table of texts is run
 * through ParseHexBytes, and each row compares the returned count, the whole output and a guard
 * byte behind it. A second test compares the formatters with fixed texts, then parses a formatted
 * key back into the same bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "issue/HexText.h"

namespace tessel {
namespace {

struct ParseCase {
    const char* Name;
    std::string Text;
    uint8_t MaxBytes;
    std::vector<uint8_t> Expected;  // all maxBytes bytes of the output
    // Counts the bytes stored, not the digits or characters read: "1.2.3" gives 3, and 17 pairs
    // offered to 16 bytes give 16.
    uint8_t Count;
};

const std::string kKey = "2B.7E.15.16-28.AE.D2.A6-AB.F7.15.88-09.CF.4F.3C";
const std::vector<uint8_t> kKeyBytes = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                                        0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

// Cutting three characters off the key text removes ".3C", so 15 bytes are read and the sixteenth
// comes out as zero.
std::vector<uint8_t> KeyWithoutLastPair() {
    std::vector<uint8_t> bytes = kKeyBytes;
    bytes[15] = 0;
    return bytes;
}

TEST(ParseHexBytes, Cases) {
    const ParseCase cases[] = {
        {"zero mask", "00.00.00.00.00.00.00.00", 8, {0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {"short mask", "12.34", 8, {0x12, 0x34, 0, 0, 0, 0, 0, 0}, 2},
        {"key and comment", kKey + "    // Test Key", 16, kKeyBytes, 16},
        {"key missing a pair", kKey.substr(0, kKey.size() - 3) + "    // Test Key", 16,
         KeyWithoutLastPair(), 15},
        {"lower case", "ab", 1, {0xAB}, 1},
        {"upper case", "AB", 1, {0xAB}, 1},
        {"digit then invalid", "1G", 4, {0x01, 0, 0, 0}, 1},
        {"invalid first", "G1", 4, {0, 0, 0, 0}, 0},
        {"17 pairs into 16",
         "000102030405060708090A0B0C0D0E0F10",
         16,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         16},
        {"cyrillic ends",
         "12\xD0\x90"
         "34",
         4,
         {0x12, 0, 0, 0},
         1},
        {"single digits", "1.2.3", 4, {1, 2, 3, 0}, 3},
        {"odd run", "ABC", 4, {0xAB, 0x0C, 0, 0}, 2},
        {"separator splits a pair", "1 2", 4, {1, 2, 0, 0}, 2},
        {"leading and mixed separators", "\r\n ,-.12 ,34", 4, {0x12, 0x34, 0, 0}, 2},
        {"slash ends", "12/34", 4, {0x12, 0, 0, 0}, 1},
        {"empty", "", 4, {0, 0, 0, 0}, 0},
    };
    for (const ParseCase& c : cases) {
        // The 0xEE fill shows that the parser itself zeroes what it does not read: "12.34" into 8
        // bytes must give 12 34 and six zeros.
        std::vector<uint8_t> output(c.MaxBytes, 0xEE);
        output.push_back(0xEE);  // guard byte behind the buffer
        EXPECT_EQ(ParseHexBytes(c.Text.c_str(), output.data(), c.MaxBytes), c.Count) << c.Name;
        EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.end() - 1), c.Expected) << c.Name;
        EXPECT_EQ(output.back(), 0xEE) << c.Name;
    }
}

TEST(HexText, FormatsUseUpperCaseAndReadBack) {
    const uint8_t mask[8] = {0x0A, 0xBC, 0, 1, 2, 3, 0xFE, 0xFF};
    EXPECT_EQ(FormatMaskText(mask), "0A.BC.00.01.02.03.FE.FF");
    EXPECT_EQ(FormatKeyText(kKeyBytes.data()), kKey);
    // The shown mask has its last three bytes, 03.FE.FF, replaced by zeros; facility and code
    // occupy those bytes of a number.
    EXPECT_EQ(FormatShownMaskText(mask), "0A.BC.00.01.02.00.00.00");
    EXPECT_EQ(FormatLogByte(0xA5), "A5 ");

    uint8_t parsed[16];
    // parsed starts uninitialised, so the comparison below has a meaning only after 16 bytes were
    // stored.
    ASSERT_EQ(ParseHexBytes(FormatKeyText(kKeyBytes.data()).c_str(), parsed, 16), 16);
    EXPECT_EQ(std::vector<uint8_t>(parsed, parsed + 16), kKeyBytes);
}

}  // namespace
}  // namespace tessel

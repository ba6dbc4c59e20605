#include <gtest/gtest.h>

#include <random>

#include "link/Crc16.h"
#include "link/FrameCodec.h"
#include "tests/support/ScriptedReader.h"

namespace tessel::test {
namespace {

Bytes Build(uint8_t sequence, uint8_t command, const Bytes& data) {
    uint8_t out[kFrameBufferSize];
    const size_t length =
        BuildFrame(sequence, command, data.data(), static_cast<uint32_t>(data.size()), out);
    return Bytes(out, out + length);
}

TEST(Crc16, CheckValueAndResidue) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(FrameCheck(digits, sizeof digits), 0x906E);

    uint16_t crc = kCrcPreset;
    for (uint8_t b : WithCrc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}))
        crc = CrcUpdate(crc, b);
    EXPECT_EQ(crc, kCrcGoodResidue);
}

struct BuildCase {
    uint8_t Sequence;
    uint8_t Command;
    Bytes Data;
    Bytes Wire;
};

TEST(BuildFrame, KnownFramesAndEscapes) {
    const BuildCase cases[] = {
        {0x01, 0x00, {}, {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE}},
        {0x03, 0x01, {0x02, 0x07}, {0xFD, 0x03, 0x01, 0x02, 0x07, 0xC0, 0xC4, 0xFE}},
        // CRC low byte 0xFF is escaped like data.
        {0x05, 0x00, {}, {0xFD, 0x05, 0x00, 0xFF, 0x00, 0x71, 0xFE}},
    };
    for (const auto& c : cases) EXPECT_EQ(Build(c.Sequence, c.Command, c.Data), c.Wire);

    // Sequence, command and data bytes 0xFD, 0xFE and 0xFF: each an escape mark and 0xFF - value.
    const Bytes wire = Build(0xFD, 0xFE, {0xFD, 0xFE, 0xFF, 0xFC, 0x00});
    const Bytes body(wire.begin() + 1, wire.begin() + 13);
    EXPECT_EQ(body,
              (Bytes{0xFF, 0x02, 0xFF, 0x01, 0xFF, 0x02, 0xFF, 0x01, 0xFF, 0x00, 0xFC, 0x00}));
    EXPECT_EQ(wire, Framed(WithCrc({0xFD, 0xFE, 0xFD, 0xFE, 0xFF, 0xFC, 0x00})));
}

TEST(BuildFrame, EveryValueTravelsAndOnlyMarksStandAlone) {
    Bytes all(251);
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(255 - i);
    const Bytes wire = Build(0xFF, 0xFD, all);
    ASSERT_LE(wire.size(), kFrameBufferSize);
    for (size_t i = 1; i + 1 < wire.size(); ++i) {
        EXPECT_NE(wire[i], 0xFD);
        EXPECT_NE(wire[i], 0xFE);
        if (wire[i] == 0xFF) {
            EXPECT_LE(wire[i + 1], 0x02);
        }
    }
    FrameReceiver receiver;
    bool ended = false;
    for (uint8_t b : wire) ended = receiver.Push(b);
    ASSERT_TRUE(ended);
    const Bytes stored(receiver.Bytes(), receiver.Bytes() + receiver.Count());
    Bytes expected{0xFF, 0xFD};
    expected.insert(expected.end(), all.begin(), all.end());
    EXPECT_EQ(stored, WithCrc(expected));
}

// Feeds bytes; returns the stored bytes of each frame the receiver accepted.
std::vector<Bytes> Receive(FrameReceiver& receiver, const Bytes& wire) {
    std::vector<Bytes> frames;
    for (uint8_t b : wire)
        if (receiver.Push(b))
            frames.emplace_back(receiver.Bytes(), receiver.Bytes() + receiver.Count());
    return frames;
}

TEST(FrameReceiver, DropsDamagedFramesAndKeepsListening) {
    const Bytes good = WithCrc({0x07, 0x10, 0xAA});
    Bytes badCrc = Framed(good);
    badCrc[3] ^= 0x01;
    Bytes badEscape = {0xFD, 0x07, 0xFF, 0x03, 0x10, 0xFE};
    Bytes tooShort = Framed({0x07, 0x10, 0xAA});
    Bytes restartInEscape = {0xFD, 0x07, 0xFF};  // 0xFD after the escape mark starts anew
    Bytes longest(509, 0x11), overlong(510, 0x11);
    longest.insert(longest.begin(), 0x07);
    overlong.insert(overlong.begin(), 0x07);
    longest = WithCrc(longest);    // 512 stored bytes
    overlong = WithCrc(overlong);  // 513
    Bytes noStart = {0x07, 0x10, 0xFE};

    struct Case {
        const char* Name;
        Bytes Before;
    } cases[] = {{"bad CRC", badCrc},
                 {"bad escape", badEscape},
                 {"too short", tooShort},
                 {"start after escape", restartInEscape},
                 {"513 bytes", Framed(overlong)},
                 {"no start", noStart}};
    for (const auto& c : cases) {
        FrameReceiver receiver;
        Bytes wire = c.Before;
        const Bytes tail = Framed(good);
        wire.insert(wire.end(), tail.begin(), tail.end());
        const auto frames = Receive(receiver, wire);
        ASSERT_EQ(frames.size(), 1u) << c.Name;
        EXPECT_EQ(frames[0], good) << c.Name;
    }
    FrameReceiver receiver;
    const auto frames = Receive(receiver, Framed(longest));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 512u);
}

// Garbage, truncated, overlong and badly escaped input: the receiver never stores more than a
// frame can hold, every frame it accepts is well formed, and a good frame after any of it is
// always found.
TEST(FrameReceiver, RandomInputNeverBreaksIt) {
    std::mt19937 random(20240611);
    auto byte = [&] {
        // Lean on the marks, which drive the states.
        const uint8_t marks[] = {0xFD, 0xFE, 0xFF, 0x00, 0x01, 0x02, 0x03};
        return random() % 3 == 0 ? marks[random() % 7] : static_cast<uint8_t>(random());
    };
    const Bytes good = WithCrc({0x42, 0x00, 0x01, 0xFD, 0xFF});
    for (int round = 0; round < 3000; ++round) {
        Bytes wire;
        const int pieces = 1 + random() % 4;
        for (int p = 0; p < pieces; ++p) {
            switch (random() % 4) {
                case 0:  // garbage
                    for (int n = random() % 64; n > 0; --n) wire.push_back(byte());
                    break;
                case 1: {  // truncated frame
                    Bytes frame = Framed(good);
                    frame.resize(random() % frame.size());
                    wire.insert(wire.end(), frame.begin(), frame.end());
                    break;
                }
                case 2: {  // overlong frame
                    wire.push_back(0xFD);
                    for (int n = 500 + random() % 100; n > 0; --n) wire.push_back(byte() & 0xFC);
                    wire.push_back(0xFE);
                    break;
                }
                default: {  // a good frame with a damaged byte
                    Bytes frame = Framed(good);
                    frame[1 + random() % (frame.size() - 2)] = byte();
                    wire.insert(wire.end(), frame.begin(), frame.end());
                }
            }
        }
        FrameReceiver receiver;
        for (const Bytes& frame : Receive(receiver, wire)) {
            ASSERT_GE(frame.size(), kMinFrameBytes);
            ASSERT_LE(frame.size(), kMaxFrameBytes);
            uint16_t crc = kCrcPreset;
            for (uint8_t b : frame) crc = CrcUpdate(crc, b);
            ASSERT_EQ(crc, kCrcGoodResidue);
        }
        const auto after = Receive(receiver, Framed(good));
        ASSERT_EQ(after.size(), 1u) << "round " << round;
        ASSERT_EQ(after[0], good);
    }
}

}  // namespace
}  // namespace tessel::test

// The reader's side of the frame protocol: replies byte by byte, line rates, damaged input and
// the frame-level fault knobs.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "link/Crc16.h"
#include "link/ExchangeFrame.h"
#include "link/FrameCodec.h"
#include "link/LinkState.h"
#include "tests/support/VirtualReaderFixture.h"
#include "vreader/VirtualReader.h"

namespace tessel::vreader {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame as the host builds it (the link's own encoder).
Bytes HostFrameBytes(uint8_t sequence, uint8_t command, const Bytes& data = {}) {
    uint8_t buffer[kFrameBufferSize];
    const size_t length =
        BuildFrame(sequence, command, data.data(), static_cast<uint32_t>(data.size()), buffer);
    return Bytes(buffer, buffer + length);
}

// Writes the bytes and collects everything the reader answers.
Bytes Talk(VirtualReader& reader, const Bytes& request) {
    reader.HostWrote(request.data(), request.size());
    Bytes reply;
    uint8_t byte;
    uint32_t waited;
    while (reader.HostRead(byte, 100, waited)) reply.push_back(byte);
    return reply;
}

TEST(ReaderFrames, IdentificationReplyIsByteExact) {
    VirtualReader reader;
    const Bytes reply = Talk(reader, {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE});
    Bytes data(40, 0);
    const char name[] = "TESSEL VREADER";
    std::copy(name, name + 14, data.begin());
    data[21] = 0x1C;
    data[22] = 0x03;
    data[32] = 0x04;
    data[34] = 0x01;
    data[35] = 0x01;
    EXPECT_EQ(reply, HostFrameBytes(0x01, 0x00, data));
}

TEST(ReaderFrames, StatusFramesForUnknownCommandAndMissingCard) {
    struct Case {
        uint8_t Command;
        Bytes Data;
        uint8_t Status;
    };
    for (const Case& c : {Case{0x7E, {}, 0x02}, Case{0x45, {0x00}, 0x06},
                          Case{0x4A, {0x01, 0xE0, 0x70}, 0x06}, Case{0x01, {0x02, 0x09}, 0x04}}) {
        VirtualReader reader;
        const uint8_t body[] = {0x07, 0x2A, c.Status};
        const uint16_t crc = FrameCheck(body, 3);
        const Bytes expected = {0xFD,
                                0x07,
                                0x2A,
                                c.Status,
                                static_cast<uint8_t>(crc & 0xFF),
                                static_cast<uint8_t>(crc >> 8),
                                0xFE};
        EXPECT_EQ(Talk(reader, HostFrameBytes(0x07, c.Command, c.Data)), expected)
            << "command " << int(c.Command);
    }
}

TEST(ReaderFrames, EscapedSequenceIsUnderstoodAndEscapedInTheReply) {
    VirtualReader reader;
    const Bytes request = HostFrameBytes(0xFD, 0x03);
    ASSERT_EQ(request[1], 0xFF);
    EXPECT_EQ(Talk(reader, request), HostFrameBytes(0xFD, 0x03));
}

TEST(ReaderFrames, DamagedFramesAreIgnoredAndTheNextGoodOneAnswered) {
    VirtualReader reader;
    Bytes badCrc = HostFrameBytes(0x01, 0x03);
    badCrc[3] ^= 0x01;
    const Bytes badEscape = {0xFD, 0x01, 0xFF, 0x03, 0x03, 0x00, 0x00, 0xFE};
    const Bytes tooShort = {0xFD, 0x01, 0x03, 0xFE};
    Bytes tooLong = {0xFD};
    tooLong.insert(tooLong.end(), 513, 0x00);
    tooLong.push_back(0xFE);
    for (const Bytes& damaged : {badCrc, badEscape, tooShort, tooLong}) {
        EXPECT_TRUE(Talk(reader, damaged).empty());
    }
    EXPECT_EQ(reader.FramesReceived(), 0u);
    // A start byte in the middle of a frame begins a new one.
    Bytes restarted = {0xFD, 0x05, 0x03};
    const Bytes good = HostFrameBytes(0x02, 0x03);
    restarted.insert(restarted.end(), good.begin(), good.end());
    EXPECT_EQ(Talk(reader, restarted), HostFrameBytes(0x02, 0x03));
}

TEST(ReaderFrames, AnswersOnlyAtItsRateUntilSwitchedTo115200) {
    VirtualReader reader;
    reader.SetLineRate(57600);
    EXPECT_TRUE(Talk(reader, HostFrameBytes(0x01, 0x00)).empty());
    reader.HostSetBaudRate(57600);
    EXPECT_EQ(Talk(reader, HostFrameBytes(0x02, 0x01, {0x02, 0x07})), HostFrameBytes(0x02, 0x01));
    EXPECT_TRUE(Talk(reader, HostFrameBytes(0x03, 0x03)).empty());
    reader.HostSetBaudRate(115200);
    EXPECT_EQ(Talk(reader, HostFrameBytes(0x04, 0x03)), HostFrameBytes(0x04, 0x03));
}

TEST(ReaderFrames, ReaderStuckAtOneRateIgnoresTheSwitch) {
    VirtualReader reader;
    reader.SetLineRate(38400);
    reader.AnswerOnlyAtLineRate(true);
    reader.HostSetBaudRate(38400);
    EXPECT_EQ(Talk(reader, HostFrameBytes(0x01, 0x01, {0x02, 0x07})), HostFrameBytes(0x01, 0x01));
    reader.HostSetBaudRate(115200);
    EXPECT_TRUE(Talk(reader, HostFrameBytes(0x02, 0x03)).empty());
    reader.HostSetBaudRate(38400);
    EXPECT_FALSE(Talk(reader, HostFrameBytes(0x03, 0x03)).empty());
}

// The knobs as the host's frame exchange experiences them.
class ReaderFaults : public ::testing::Test, public test::VirtualReaderFixture {
  protected:
    void SetUp() override { StateOf(Link).PortHandle = Ports.Open(1).Port; }
    FrameOutcome Identify() { return ExchangeFrame(Link, 0x00, {}, 10).Outcome; }
};

TEST_F(ReaderFaults, EachKnobGivesTheExchangeItsFailureOnce) {
    struct Case {
        const char* Name;
        void (*Arm)(VirtualReader&);
        FrameOutcome FirstResult;
        uint32_t FramesForFirst;
    };
    const Case cases[] = {
        {"drop", [](VirtualReader& r) { r.DropReplyToFrame(1); }, FrameOutcome::Failed, 1},
        {"corrupt", [](VirtualReader& r) { r.CorruptReplyToFrame(1); }, FrameOutcome::Failed, 1},
        {"foreign first", [](VirtualReader& r) { r.ForeignSequenceBeforeFrame(1); },
         FrameOutcome::Reply, 1},
        {"repeat", [](VirtualReader& r) { r.AnswerRepeatToFrame(1); }, FrameOutcome::Reply, 2},
        {"short delay", [](VirtualReader& r) { r.DelayReplyToFrame(1, 60); }, FrameOutcome::Reply,
         1},
        {"long delay", [](VirtualReader& r) { r.DelayReplyToFrame(1, 150); }, FrameOutcome::Failed,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reader.ResetCounters();
        c.Arm(Reader);
        EXPECT_EQ(Identify(), c.FirstResult);
        EXPECT_EQ(Reader.FramesReceived(), c.FramesForFirst);
        EXPECT_EQ(Identify(), FrameOutcome::Reply);
        EXPECT_EQ(StateOf(Link).LastReplyLength, 40u);
    }
}

TEST_F(ReaderFaults, SilenceAndStoppingFromAFrame) {
    Reader.SetSilent(true);
    EXPECT_EQ(Identify(), FrameOutcome::Failed);
    Reader.SetSilent(false);
    Reader.ResetCounters();
    Reader.StopAnsweringFromFrame(2);
    EXPECT_EQ(Identify(), FrameOutcome::Reply);
    EXPECT_EQ(Identify(), FrameOutcome::Failed);
    EXPECT_EQ(Identify(), FrameOutcome::Failed);
    Reader.ClearFaults();
    EXPECT_EQ(Identify(), FrameOutcome::Reply);
}

}  // namespace
}  // namespace tessel::vreader

namespace tessel::vreader {
namespace {

// Random frames and noise against cards in every level: every good frame gets exactly one
// answer carrying its sequence number, and nothing overruns (checked by the sanitizers).
TEST(ReaderFrames, RandomInputAlwaysGetsOneAnswerPerFrame) {
    std::mt19937 random(20240601);
    const uint8_t commands[] = {0x00, 0x01, 0x03, 0x22, 0x43, 0x45, 0x4A, 0x4A, 0x4A, 0x7F};
    const uint8_t cardCodes[] = {0xA8, 0xAA, 0x70, 0x72, 0x33, 0xA3, 0xA1, 0x00};
    for (int level : {0, 1, 3}) {
        VirtualReader reader;
        CardMemory memory = FactoryFreshCard(CardSize::TwoK, {1, 2, 3, 4});
        memory.SecurityLevel = level;
        memory.Keys[0x4000] = AesKey{};
        reader.PutCard(memory);
        for (int i = 0; i < 400; ++i) {
            Bytes noise(random() % 8);
            for (auto& b : noise) b = static_cast<uint8_t>(random());
            Talk(reader, noise);
            const uint8_t command = commands[random() % std::size(commands)];
            Bytes data(random() % 40);
            for (auto& b : data) b = static_cast<uint8_t>(random());
            if (command == 0x4A && data.size() >= 3) {
                data[0] = 0x01;
                data[1] = static_cast<uint8_t>(random() % 4 == 0 ? 0xE0 : 0x02 + random() % 2);
                data[2] = cardCodes[random() % std::size(cardCodes)];
            }
            if (command == 0x45) data = {0x00};
            const uint8_t sequence = static_cast<uint8_t>(random());
            reader.HostSetBaudRate(reader.LineRate());
            const Bytes reply = Talk(reader, HostFrameBytes(sequence, command, data));
            tessel::FrameReceiver receiver;
            int frames = 0;
            for (uint8_t b : reply) {
                if (receiver.Push(b)) {
                    ++frames;
                    EXPECT_EQ(receiver.Bytes()[0], sequence);
                }
            }
            EXPECT_EQ(frames, 1) << "command " << int(command);
        }
    }
}

}  // namespace
}  // namespace tessel::vreader

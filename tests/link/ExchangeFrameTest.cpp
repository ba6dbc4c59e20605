/*
 * Checks ExchangeFrame, which sends one numbered request and waits for the frame that answers it.
 * The fixture opens a port straight into the link's state and plants an old reply; tests queue
 * answers in a scripted reader, run the exchange and look at the result, the bytes written and
 * LastReply. A manual clock drives all timing, so delays are exact. Frames run from 0xFD to 0xFE
 * and carry sequence, command, data and two CRC bytes, with 0xFF as the escape byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "link/ExchangeFrame.h"
#include "link/LinkState.h"
#include "link/ReaderLink.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/ScriptedReader.h"

namespace tessel::test {
namespace {

// Planted before an exchange, so a test can tell an untouched LastReply from an emptied or
// overwritten one.
const Bytes kOldReply = {0xC0, 0xFF, 0xEE};
constexpr FrameResult kReply{FrameOutcome::Reply};
constexpr FrameResult kFailed{FrameOutcome::Failed};
constexpr FrameResult Status(uint8_t status) {
    return {FrameOutcome::Status, status};
}

// A link with the scripted reader's port open and an earlier reply in LastReply.
class ExchangeFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reader must be attached to port 1 before Open(1) can hand out a port that talks to
        // it.
        ports.Attach(1, reader);
        StateOf(link).PortHandle = ports.Open(1).Port;
        StateOf(link).PortHandle->SetBaudRate(115200);
        std::memcpy(StateOf(link).LastReply, kOldReply.data(), kOldReply.size());
        StateOf(link).LastReplyLength = static_cast<uint32_t>(kOldReply.size());
    }

    // The next request is answered with these bytes, built for its sequence number.
    void Answer(std::function<Bytes(uint8_t sequence)> bytes) {
        // The bytes are built while the exchange is running, because the sequence number is not
        // known earlier. The builder is captured by value, since it outlives this call.
        reader.Script.push_back([bytes](const HostFrame& f) { return bytes(f.Sequence); });
    }

    Bytes Reply() const {
        // Takes LastReplyLength bytes, so remains of a longer, older reply do not show.
        return Bytes(StateOf(link).LastReply,
                     StateOf(link).LastReply + StateOf(link).LastReplyLength);
    }

    // Declared first because the reader, the ports and the link all use it; members are
    // constructed in this order and destroyed in reverse.
    ManualClock clock;
    ScriptedReader reader{clock};
    MemoryPortProvider ports{clock};
    ReaderLink link{&ports, &clock};
};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(ExchangeFrameTest, SendsNumberedFramesAfterAPause) {
    EXPECT_EQ(ExchangeFrame(link, 0x00, {}, 10), kReply);
    // The number is raised before sending, so a fresh link's first frame carries 1, not 0.
    EXPECT_EQ(StateOf(link).FrameSequence, 1);
    EXPECT_EQ(ExchangeFrame(link, 0x22, {}, 10), kReply);
    ExchangeFrame(link, 0x01, Bytes{0x02, 0x07}, 10);
    ASSERT_EQ(reader.Writes.size(), 3u);
    // Sequence 1, command 0, no data, then the CRC bytes 0x9F and 0x16.
    EXPECT_EQ(reader.Writes[0], (Bytes{0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE}));
    EXPECT_EQ(reader.Writes[2], (Bytes{0xFD, 0x03, 0x01, 0x02, 0x07, 0xC0, 0xC4, 0xFE}));
    // The pause comes before the write: 20 ms have passed when the first frame goes out.
    EXPECT_EQ(reader.WriteTimes[0], 20u);

    StateOf(link).FrameSequence = 4;
    ExchangeFrame(link, 0x00, {}, 10);
    // The first CRC byte is 0xFF and goes out as 0xFF 0x00. Escaping therefore covers the CRC as
    // well as the data.
    EXPECT_EQ(reader.Writes.back(), (Bytes{0xFD, 0x05, 0x00, 0xFF, 0x00, 0x71, 0xFE}));

    StateOf(link).FrameSequence = 0xFC;  // the next is 0xFD, escaped
    EXPECT_EQ(ExchangeFrame(link, 0x45, Bytes{0xFE, 0xFF}, 10), kReply);
    // An escaped byte is sent as 0xFF followed by 0xFF minus the byte: 0xFD becomes FF 02 and 0xFE
    // becomes FF 01. The last 0xFF here opens the escape of the second data byte.
    EXPECT_EQ(Bytes(reader.Writes.back().begin(), reader.Writes.back().begin() + 7),
              (Bytes{0xFD, 0xFF, 0x02, 0x45, 0xFF, 0x01, 0xFF}));
    EXPECT_EQ(Reply(), (Bytes{0xFE, 0xFF}));

    // The sequence is one byte and wraps from 255 to 0, which is a valid number.
    StateOf(link).FrameSequence = 255;
    EXPECT_EQ(ExchangeFrame(link, 0x00, {}, 10), kReply);
    EXPECT_EQ(StateOf(link).FrameSequence, 0);
    EXPECT_EQ(reader.Frames.back().Sequence, 0);
}

struct ReceiveCase {
    const char* Name;
    std::function<Bytes(uint8_t sequence)> Answer;
    FrameResult Result;
    Bytes Reply;  // LastReply afterwards; the old reply unless a data reply arrived
};

TEST_F(ExchangeFrameTest, ReceivesRepliesAndStatusFrames) {
    const Bytes data = {0x01, 0xFD, 0xFE, 0xFF};
    // The longest reply accepted: with sequence, command and two CRC bytes it makes 512 bytes.
    Bytes longest(508, 0x5A);
    reader.ByteDelayMs = 0;  // the budget has its own test
    const ReceiveCase cases[] = {
        {"data reply", [&](uint8_t s) { return ReplyFrame(s, 0x45, data); }, kReply, data},
        {"empty reply", [](uint8_t s) { return ReplyFrame(s, 0x45); }, kReply, {}},
        {"508 data bytes", [&](uint8_t s) { return ReplyFrame(s, 0x45, longest); }, kReply,
         longest},
        {"status 0", [](uint8_t s) { return StatusFrame(s, 0x00); }, Status(0), kOldReply},
        {"status 55", [](uint8_t s) { return StatusFrame(s, 0x55); }, Status(0x55), kOldReply},
        {"status 07", [](uint8_t s) { return StatusFrame(s, 0x07); }, Status(0x07), kOldReply},
        {"status 02", [](uint8_t s) { return StatusFrame(s, 0x02); }, Status(0x02), kOldReply},
        {"status 241", [](uint8_t s) { return StatusFrame(s, 241); }, Status(241), kOldReply},
        {"status 254", [](uint8_t s) { return StatusFrame(s, 254); }, Status(254), kOldReply},
        {"status 255", [](uint8_t s) { return StatusFrame(s, 255); }, kFailed, kOldReply},
        {"status command, six bytes",
         [](uint8_t s) {
             // Two data bytes under the status command: the length does not fit a status frame, so
             // the exchange fails and 0x55 is not reported as a status.
             return ReplyFrame(s, 0x2A, {0x55, 0x00});
         },
         kFailed, kOldReply},
        {"silence", [](uint8_t) { return Bytes{}; }, kFailed, kOldReply},
        {"bad CRC, then the reply",
         [&](uint8_t s) {
             Bytes bad = ReplyFrame(s, 0x45, {0x66});
             // Index 3 is the data byte. 0x66 becomes 0x26, which needs no escape, so the CRC is
             // the one thing wrong and the frame is skipped.
             bad[3] ^= 0x40;
             return Join({bad, ReplyFrame(s, 0x45, data)});
         },
         kReply, data},
        {"bad escape, then the reply",
         [&](uint8_t s) {
             // Only 00, 01 and 02 may follow 0xFF, so this frame is dropped and reading goes on.
             return Join({{0xFD, s, 0x45, 0xFF, 0x03, 0xFE}, ReplyFrame(s, 0x45, data)});
         },
         kReply, data},
        {"513 bytes, then the reply",
         [&](uint8_t s) {
             // 509 data bytes and four others make 513, one above the limit.
             return Join({ReplyFrame(s, 0x45, Bytes(509, 0x5A)), ReplyFrame(s, 0x45, data)});
         },
         kReply, data},
        {"foreign sequence, then the reply",
         [&](uint8_t s) {
             // A neighbouring sequence number is passed over for data and status frames alike; the
             // 0x55 must not become the result.
             return Join({ReplyFrame(s + 1, 0x45, {0x66}), StatusFrame(s - 1, 0x55),
                          ReplyFrame(s, 0x45, data)});
         },
         kReply, data},
        {"garbage, then the reply",
         [&](uint8_t s) {
             // Bytes before 0xFD are ignored, even an end byte or an escape byte.
             return Join({{0x00, 0xFE, 0xFF, 0x13}, ReplyFrame(s, 0x45, data)});
         },
         kReply, data},
    };
    for (const auto& c : cases) {
        Answer(c.Answer);
        EXPECT_EQ(ExchangeFrame(link, 0x45, {}, 50), c.Result) << c.Name;
        EXPECT_EQ(Reply(), c.Reply) << c.Name;
        // A data reply has replaced the planted one, so it is put back for the next case.
        std::memcpy(StateOf(link).LastReply, kOldReply.data(), kOldReply.size());
        StateOf(link).LastReplyLength = static_cast<uint32_t>(kOldReply.size());
    }
}

TEST_F(ExchangeFrameTest, ForeignCommandEndsAtOnce) {
    // The sequence matches but the command does not. Unlike a foreign sequence, this is not
    // skipped.
    Answer([](uint8_t s) { return Join({ReplyFrame(s, 0x46, {0x01}), ReplyFrame(s, 0x45)}); });
    EXPECT_EQ(ExchangeFrame(link, 0x45, {}, 50), kFailed);
    // The second frame is still waiting in full, so reading stopped right at the end of the first.
    EXPECT_EQ(reader.Pending(), ReplyFrame(1, 0x45).size());
    EXPECT_EQ(Reply(), kOldReply);
}

TEST_F(ExchangeFrameTest, RepeatsTheIdenticalFrameOnceOnStatusOne) {
    // Contains a byte that needs escaping, so a repeat that escaped the frame twice would differ
    // from the first write.
    const Bytes data = {0xFD, 0x10};
    Answer([](uint8_t s) { return StatusFrame(s, 0x01); });
    Answer([](uint8_t s) { return StatusFrame(s, 0x55); });
    EXPECT_EQ(ExchangeFrame(link, 0x4A, data, 50), Status(0x55));
    ASSERT_EQ(reader.Writes.size(), 2u);
    EXPECT_EQ(reader.Writes[1], reader.Writes[0]);
    // The repeat keeps its sequence number instead of taking a new one.
    EXPECT_EQ(StateOf(link).FrameSequence, 1);

    Answer([](uint8_t s) { return StatusFrame(s, 0x01); });
    Answer([](uint8_t s) { return StatusFrame(s, 0x01); });
    // A second status 1 ends the exchange as failed; it is not returned as a status, and no third
    // write follows.
    EXPECT_EQ(ExchangeFrame(link, 0x4A, data, 50), kFailed);
    ASSERT_EQ(reader.Writes.size(), 4u);
    EXPECT_EQ(reader.Writes[3], reader.Writes[2]);
    // The repeat goes out as soon as the status frame is in, without the pause.
    const uint32_t statusBytes = static_cast<uint32_t>(StatusFrame(2, 0x01).size());
    EXPECT_EQ(reader.WriteTimes[3] - reader.WriteTimes[2], statusBytes * reader.ByteDelayMs);

    // After the repeat the budget counts from the second write: two slow frames of about 30 ms
    // each fit a 40 ms budget only so.
    reader.ByteDelayMs = 4;
    Answer([](uint8_t s) { return StatusFrame(s, 0x01); });
    Answer([](uint8_t s) { return StatusFrame(s, 0x55); });
    EXPECT_EQ(ExchangeFrame(link, 0x4A, data, 1), Status(0x55));
}

// The budget counts from the write: 10 ms per unit outside a frame, 40 ms per unit inside one.
TEST_F(ExchangeFrameTest, TimeBudget) {
    // Ten units allow 100 ms outside a frame, so 90 idle bytes at 1 ms fit and 100 do not. One
    // unit allows 40 ms inside a frame: the reply has about nine bytes, roughly 27 ms at 3 ms each
    // but 45 ms at 5 ms. The last case has a budget of 2550 ms and still fails, because a gap
    // between bytes may not exceed 100 ms.
    struct Case {
        const char* Name;
        uint8_t Units;
        size_t Garbage;    // bytes outside frames before the reply
        uint32_t DelayMs;  // before each byte
        FrameResult Result;
    } cases[] = {
        {"idle bytes within the budget", 10, 90, 1, kReply},
        {"idle bytes use it up", 10, 100, 1, kFailed},
        {"slow frame within the budget", 1, 0, 3, kReply},
        {"slow frame past the budget", 1, 0, 5, kFailed},
        {"no byte within 100 ms", 255, 0, 101, kFailed},
    };
    for (const auto& c : cases) {
        // A reader of its own for each case, so bytes left unread by a failed exchange cannot
        // reach the next one.
        ScriptedReader slow(clock);
        slow.ByteDelayMs = c.DelayMs;
        slow.Script.push_back([&c](const HostFrame& f) {
            return Join({Bytes(c.Garbage, 0x00), ReplyFrame(f.Sequence, 0x45, Bytes(3, 0x11))});
        });
        ports.Attach(2, slow);
        StateOf(link).PortHandle = ports.Open(2).Port;
        StateOf(link).PortHandle->SetBaudRate(115200);
        EXPECT_EQ(ExchangeFrame(link, 0x45, {}, c.Units), c.Result) << c.Name;
        StateOf(link).PortHandle.reset();
    }
}

TEST_F(ExchangeFrameTest, RefusesWithoutPortOrWithTooMuchData) {
    // The port is open here, so the size alone causes the refusal, and it happens before anything
    // is written. Requests have a much lower limit than the 508 data bytes of a reply.
    EXPECT_EQ(ExchangeFrame(link, 0x4A, Bytes(252, 0), 50), kFailed);
    EXPECT_TRUE(reader.Writes.empty());
    // Now the data is acceptable and the missing port is the reason.
    StateOf(link).PortHandle.reset();
    EXPECT_EQ(ExchangeFrame(link, 0x4A, {}, 50), kFailed);
}

}  // namespace
}  // namespace tessel::test

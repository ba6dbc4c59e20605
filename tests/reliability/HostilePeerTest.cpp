// Peers that do not behave like a reader: the search and the operations must end, in a number of
// clock milliseconds that the link's time budgets bound, with the right result.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "issue/IssuingOperations.h"
#include "link/ExecuteCommand.h"
#include "link/LinkState.h"
#include "tests/reliability/ReliabilityRig.h"
#include "tests/support/QueuedAnswerDevice.h"
#include "vreader/SerialDevice.h"

namespace tessel::test {
namespace {

// Bytes take their time on the line: ten bits each at the host's rate.
class LineTime {
  public:
    void SetRate(uint32_t baud) { baud_ = baud; }
    uint32_t ForOneByte() {
        micros_ += 10'000'000 / baud_;
        const uint32_t ms = static_cast<uint32_t>(micros_ / 1000);
        micros_ %= 1000;
        return ms;
    }

  private:
    uint32_t baud_ = 115200;
    uint64_t micros_ = 0;
};

// Sends an endless stream of noise that now and then looks like the start of a frame.
class GarbageDevice : public SerialDevice {
  public:
    uint64_t BytesSent = 0;

    void HostSetBaudRate(uint32_t baud) override { time_.SetRate(baud); }
    void HostWrote(const uint8_t*, size_t) override {}
    bool HostRead(uint8_t& byte, uint32_t, uint32_t& waitedMs) override {
        state_ = state_ * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state_ >> 16);
        waitedMs = time_.ForOneByte();
        ++BytesSent;
        return true;
    }

  private:
    uint32_t state_ = 1;
    LineTime time_;
};

// Sends back every byte the host wrote.
class EchoDevice : public QueuedAnswerDevice {
  public:
    void HostSetBaudRate(uint32_t baud) override { time_.SetRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override { QueueAnswer(data, length); }

  private:
    uint32_t NextByteDelayMs() override { return time_.ForOneByte(); }

    LineTime time_;
};

// A good reader whose every reply arrives twice.
class DoubleAnswerDevice : public QueuedAnswerDevice {
  public:
    explicit DoubleAnswerDevice(SerialDevice& inner) : inner_(inner) {}

    void HostSetBaudRate(uint32_t baud) override { inner_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        inner_.HostWrote(data, length);
        std::vector<uint8_t> reply;
        uint8_t byte = 0;
        uint32_t waited = 0;
        while (inner_.HostRead(byte, 60'000, waited)) reply.push_back(byte);
        for (int copy = 0; copy < 2; ++copy) QueueAnswer(reply);
    }

  private:
    SerialDevice& inner_;
};

// One port of five rates of at most one identification each: the pause, the in-frame budget of
// ten units and the read that overran it.
constexpr uint32_t kOnePortSearchBoundMs = 5 * (20 + 400 + 100);

class HostilePeerTest : public ::testing::Test {
  protected:
    ReliabilityRig rig;

    // The devices of a test go before the rig does: no closing command to a device that is gone.
    void TearDown() override { StateOf(rig.Link).PortHandle.reset(); }

    // Puts a hostile device on COM1 in place of the virtual reader.
    void Replace(SerialDevice& device) {
        rig.Ports.Detach(1);
        rig.Ports.Attach(1, device);
    }
    std::string LinkStatus() const { return rig.Window.LastStatus(); }
};

TEST_F(HostilePeerTest, EndlessGarbageEndsTheSearchWithNoReader) {
    GarbageDevice garbage;
    Replace(garbage);
    EXPECT_EQ(RunCommand(rig.Link, 0x22, {}).Result.Outcome, LinkOutcome::NoReader);
    EXPECT_EQ(LinkStatus(), "No reader");
    EXPECT_LE(rig.Clock.NowMs(), kOnePortSearchBoundMs);
    // At 115200 a byte takes 87 us: the budgets, not the stream, end each wait.
    EXPECT_LE(garbage.BytesSent, kOnePortSearchBoundMs * 12u);
    EXPECT_EQ(StateOf(rig.Link).PortHandle, nullptr);
}

TEST_F(HostilePeerTest, EchoOfTheRequestIsNoReader) {
    EchoDevice echo;
    Replace(echo);
    EXPECT_EQ(RunCommand(rig.Link, 0x22, {}).Result.Outcome, LinkOutcome::NoReader);
    EXPECT_EQ(LinkStatus(), "No reader");
    EXPECT_LE(rig.Clock.NowMs(), kOnePortSearchBoundMs);
}

TEST_F(HostilePeerTest, ReaderStuckAtAnotherRateIsGivenUp) {
    rig.Reader.SetLineRate(19200);
    rig.Reader.AnswerOnlyAtLineRate(true);
    EXPECT_EQ(RunCommand(rig.Link, 0x22, {}).Result.Outcome, LinkOutcome::NoReader);
    EXPECT_EQ(LinkStatus(), "No reader");
    EXPECT_LE(rig.Clock.NowMs(), kOnePortSearchBoundMs * 3);  // the first round and two switches
}

TEST_F(HostilePeerTest, ReaderAtAnotherRateIsSwitchedAndUsed) {
    rig.Reader.SetLineRate(38400);
    EXPECT_EQ(RunCommand(rig.Link, 0x22, {}).Result.Outcome, LinkOutcome::Reply);
    EXPECT_EQ(rig.Reader.LineRate(), 115200u);
    EXPECT_EQ(LinkStatus().rfind("Reader ", 0), 0u);
}

// Operations against the hostile peers end with "Нет считывателя" (no reader is ever identified,
// so the card cannot be blamed); against the doubled answers they do their work.
TEST_F(HostilePeerTest, OperationsEndAgainstEveryPeer) {
    GarbageDevice garbage;
    EchoDevice echo;
    for (SerialDevice* device : std::initializer_list<SerialDevice*>{&garbage, &echo}) {
        ReliabilityRig fresh;
        fresh.Ports.Detach(1);
        fresh.Ports.Attach(1, *device);
        fresh.PutCard(fresh.Level3Memory(kTransportKey));
        CreateWorkingCard(fresh.Station);
        ASSERT_FALSE(fresh.Ui.Messages.empty());
        EXPECT_EQ(fresh.Ui.Messages.back().Text, "Нет считывателя");
        // Every command searched in vain: a bounded number of one-port searches.
        EXPECT_LE(fresh.Clock.NowMs(), 64 * kOnePortSearchBoundMs);
    }
}

TEST_F(HostilePeerTest, DoubledAnswersStillMakeAWorkingCard) {
    DoubleAnswerDevice doubled(rig.Reader);
    Replace(doubled);
    auto card = rig.PutCard(rig.Level3Memory(kTransportKey));
    CreateWorkingCard(rig.Station);
    ASSERT_FALSE(rig.Ui.Messages.empty());
    EXPECT_EQ(rig.Ui.Messages.back().Text, "OK");
    EXPECT_EQ(rig.Ui.LastStatus().rfind("Рабочая карта", 0), 0u);
    EXPECT_EQ(card->Memory().Keys.at(0x4004), kAlternativeCheckKey);
}

// A reader's status without data, 0x00 or 0x55, in place of the reply to any detection or
// transparent exchange of "Создать рабочую карту": the card never saw that frame. Whatever the
// operation then says, "OK" and a new code come only with the card holding the new number.
TEST(StatusWithoutData, IsNeverTakenForTheCardsAnswer) {
    constexpr int kCode = 345;
    vreader::CardMemory working = ReliabilityRig::Level3Memory(kTransportKey);
    working.Keys[0x4004] = working.Keys[0x4005] = kAlternativeCheckKey;
    working.Blocks[8] = vreader::Block{0, 0, 0, 0x0C, 0x01, 0x59};
    for (const vreader::CardMemory& start :
         {ReliabilityRig::Level3Memory(kTransportKey), working}) {
        CommandLog log;  // outlives the reader, which traces its closing frame
        ReliabilityRig reference;
        reference.Reader.SetTrace(&log);
        auto referenceCard = reference.PutCard(start);
        reference.Ui.Form.Code = kCode;
        CreateWorkingCard(reference.Station);
        ASSERT_EQ(reference.Ui.Messages.back().Text, "OK");
        const vreader::Block written = referenceCard->Memory().Blocks[8];
        ASSERT_NE(written, start.Blocks[8]);

        for (uint8_t status : {0x00, 0x55}) {
            for (uint32_t frame = 1; frame <= log.Commands.size(); ++frame) {
                const uint8_t command = log.Commands[frame - 1];
                if (command != 0x45 && command != 0x4A) continue;
                SCOPED_TRACE("status " + std::to_string(status) + " to frame " +
                             std::to_string(frame));
                ReliabilityRig rig;
                auto card = rig.PutCard(start);
                rig.Ui.Form.Code = kCode;
                rig.Reader.AnswerStatusToFrame(frame, status);
                CreateWorkingCard(rig.Station);
                ASSERT_FALSE(rig.Ui.Messages.empty());
                if (rig.Ui.Messages.back().Text == "OK") {
                    EXPECT_EQ(card->Memory().Blocks[8], written);
                    EXPECT_EQ(rig.Ui.Form.Code, reference.Ui.Form.Code);
                } else {
                    EXPECT_EQ(rig.Ui.Messages.back().Icon, MessageIcon::Error);
                    EXPECT_EQ(rig.Ui.Form.Code, kCode);
                    EXPECT_EQ(rig.Ui.Form.Counter, StartFormValues().Counter);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tessel::test

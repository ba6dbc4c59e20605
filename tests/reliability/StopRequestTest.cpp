// A request to stop (SIGTERM or SIGINT to the program) while an operation holds the thread: the
// operation ends at its next frame and the reader still gets its closing command. The request
// lasts for the rest of the link's life; a cancel lasts for the running operation only.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "issue/IssuingOperations.h"
#include "link/ExecuteCommand.h"
#include "tests/reliability/ReliabilityRig.h"

namespace tessel::test {
namespace {

// Asks the link to stop as soon as the operation writes its first block.
class StoppingWindow : public LinkWindow {
  public:
    size_t FramesAtStop = 0;
    const CommandLog* Log = nullptr;
    ReaderLink* Link = nullptr;
    void SetStatusText(const std::string&) override {}
    void SetPortPath(const std::string&) override {}
    void AppendLog(const std::string& line) override {
        if (line.rfind("WriteData", 0) == 0 && !Link->Stopping()) {
            Link->RequestStop();
            FramesAtStop = Log->Commands.size();
        }
    }
};

TEST(StopRequest, EndsTheOperationAtItsNextFrameAndTheReaderGetsItsClosingCommand) {
    CommandLog log;
    StoppingWindow window;
    window.Log = &log;
    auto rig = std::make_unique<ReliabilityRig>();
    rig->Reader.SetTrace(&log);
    auto card = rig->PutCard(ReliabilityRig::Level3Memory(kTransportKey));
    SetLinkWindow(rig->Link, &window);
    window.Link = &rig->Link;
    rig->Ui.Form.Code = 345;

    CreateWorkingCard(rig->Station);
    ASSERT_TRUE(rig->Link.Stopping());
    EXPECT_EQ(log.Commands.size(), window.FramesAtStop);
    ASSERT_FALSE(rig->Ui.Messages.empty());
    EXPECT_EQ(rig->Ui.Messages.back().Text, "Ошибка записи");
    EXPECT_EQ(rig->Ui.Form.Code, 345);

    SetLinkWindow(rig->Link, nullptr);
    rig.reset();
    ASSERT_EQ(log.Commands.size(), window.FramesAtStop + 1);
    EXPECT_EQ(log.Commands.back(), 0x03);
}

// A cancel, from any thread, ends the running operation at its next frame without sending; the
// next operation runs again. A requested program end outlasts every new operation.
TEST(StopRequest, CancelEndsOnlyTheRunningOperation) {
    ReliabilityRig rig;
    ASSERT_TRUE(FindReader(rig.Link));
    const uint32_t frames = rig.Reader.FramesReceived();
    std::thread([&rig] { rig.Link.CancelOperation(); }).join();
    EXPECT_EQ(RunCommand(rig.Link, 0x00, {}).Result.Outcome, LinkOutcome::Stopped);
    EXPECT_EQ(rig.Reader.FramesReceived(), frames);

    BeginOperation(rig.Link);
    EXPECT_TRUE(RunCommand(rig.Link, 0x00, {}).IsReply());
    EXPECT_EQ(rig.Reader.FramesReceived(), frames + 1);

    rig.Link.RequestStop();
    BeginOperation(rig.Link);
    EXPECT_EQ(RunCommand(rig.Link, 0x00, {}).Result.Outcome, LinkOutcome::Stopped);
    EXPECT_EQ(rig.Reader.FramesReceived(), frames + 1);
}

}  // namespace
}  // namespace tessel::test

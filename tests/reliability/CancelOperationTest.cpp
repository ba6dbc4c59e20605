// The operator's Cancel during read-only work: the operation ends at its next frame with the
// failure it shows for a lost exchange, the link sends nothing more until the next operation
// begins, and the next operation runs whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "issue/SectorKeyReport.h"
#include "link/ExecuteCommand.h"
#include "tests/reliability/ReliabilityRig.h"

namespace tessel::test {
namespace {

// Cancels the operation as the link logs its request number CancelAt (0: never).
class CancellingWindow : public LinkWindow {
  public:
    CancellingWindow(ReaderLink& link, const CommandLog& log) : link_(link), log_(log) {}
    int CancelAt = 0;
    size_t FramesAtCancel = 0;
    void SetStatusText(const std::string&) override {}
    void SetPortPath(const std::string&) override {}
    void AppendLog(const std::string& line) override {
        if (line.rfind("TX ", 0) != 0 || ++requests_ != CancelAt) return;
        link_.CancelOperation();
        FramesAtCancel = log_.Commands.size();
    }

  private:
    ReaderLink& link_;
    const CommandLog& log_;
    int requests_ = 0;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CancelOperation, EndsTheCardTestAtItsNextFrameAndHoldsUntilTheNextOperation) {
    CommandLog log;  // outlives the rig, whose link closes the reader
    ReliabilityRig rig;
    rig.Reader.SetTrace(&log);
    rig.PutCard(ReliabilityRig::Level3Memory(kTransportKey));
    CancellingWindow window(rig.Link, log);
    window.CancelAt = 40;
    SetLinkWindow(rig.Link, &window);

    ReportSectorKeys(rig.Station);
    EXPECT_EQ(log.Commands.size(), window.FramesAtCancel);
    EXPECT_EQ(rig.Ui.MessageTexts(), std::vector<std::string>{"Ошибка чтения"});
    EXPECT_FALSE(Contains(rig.Ui.Report, "== End reading =="));
    EXPECT_FALSE(Contains(rig.Ui.Report, "* 39: Transport Key A / Transport Key B"));
    ASSERT_FALSE(rig.Ui.Progress.empty());
    EXPECT_EQ(rig.Ui.Progress.back(), std::make_pair(0, 0));

    // Outside an operation the cancel still holds: nothing reaches the reader.
    EXPECT_EQ(RunCommand(rig.Link, 0x00, {}).Result.Outcome, LinkOutcome::Stopped);
    EXPECT_EQ(log.Commands.size(), window.FramesAtCancel);

    rig.Ui.Messages.clear();
    ReportSectorKeys(rig.Station);
    EXPECT_TRUE(rig.Ui.Messages.empty());
    EXPECT_TRUE(Contains(rig.Ui.Report, "* 39: Transport Key A / Transport Key B"));
    EXPECT_EQ(rig.Ui.Report.back(), "== End reading ==");
    SetLinkWindow(rig.Link, nullptr);
}

}  // namespace
}  // namespace tessel::test

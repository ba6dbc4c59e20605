#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desk/BatchIssuer.h"
#include "desk/OperationThread.h"
#include "link/ExecuteCommand.h"
#include "station/KnownKeys.h"
#include "tests/desk/LoopWindowThread.h"
#include "tests/issue/issuing_operations_fixture.h"
#include "tests/support/WorkstationRig.h"

namespace tessel::test {
namespace {

struct BatchShown : BatchView {
    bool Ticked = false;
    bool Panel = false;
    std::optional<std::pair<int, std::optional<int>>> Tally;
    std::vector<BatchReport> Reports;
    bool BatchTicked() const override { return Ticked; }
    void UntickBatch() override { Ticked = false; }
    void ShowTally(int issued, std::optional<int> lastCode) override { Tally = {issued, lastCode}; }
    void ShowBatchReport(const BatchReport& report) override { Reports.push_back(report); }
    void ShowBatchPanel(bool shown) override { Panel = shown; }
};

// Batch issuing on the in-process virtual reader: the polls run on the operation thread every
// 150 ms of the window's clock while the box is ticked.
class BatchIssuerTest : public ::testing::Test {
  protected:
    WorkstationRig rig;
    LoopWindowThread window;
    BatchShown shown;
    std::optional<OperationThread> runner;
    std::optional<BatchIssuer> batch;

    BatchIssuerTest() {
        rig.Ui.Form.Code = 345;
        FindReader(rig.Link);  // as the window's start-up search does
        window.Run([this] {
            runner.emplace(window, [](const std::string&) {});
            batch.emplace(rig.Station, *runner, window, shown);
        });
    }
    ~BatchIssuerTest() override {
        window.Run([this] {
            batch.reset();
            runner.reset();
        });
    }
    void Tick() {
        window.Run([this] {
            shown.Ticked = true;
            batch->Toggled(true);
        });
    }
    // Moves the window's clock on, and waits for the poll it started.
    void After(int ms) {
        window.Advance(ms);
        ASSERT_TRUE(window.WaitFor([this] { return !runner->Busy(); }));
    }
    std::vector<BatchReport::Kind> Reported() {
        return window.Run([this] {
            std::vector<BatchReport::Kind> kinds;
            for (const BatchReport& report : shown.Reports) kinds.push_back(report.What);
            return kinds;
        });
    }
};

// A clean card is issued with the next code and counted; the same card stays as it is at the
// next polls, and a card that is not clean is reported untouched. A card put on the reader is
// seen at the next poll, no sooner.
TEST_F(BatchIssuerTest, IssuesEachCleanCardOnceAndCountsIt) {
    Tick();
    ASSERT_TRUE(window.Run([&] { return shown.Panel && shown.Tally; }));
    EXPECT_EQ(window.Run([&] { return *shown.Tally; }), std::make_pair(0, std::optional<int>()));
    After(0);  // the first poll, at once: nothing in the field

    rig.PutCard(VirtualReaderFixture::Level3Memory(kTransportKey));
    After(149);
    EXPECT_TRUE(Reported().empty()) << "the next poll is not due yet";
    After(1);
    ASSERT_EQ(Reported(), std::vector<BatchReport::Kind>{BatchReport::Kind::Issued});
    const BatchReport issued = window.Run([&] { return shown.Reports.back(); });
    EXPECT_EQ(issued.Code, 345);
    EXPECT_FALSE(issued.Uid.empty());
    EXPECT_EQ(window.Run([&] { return *shown.Tally; }), std::make_pair(1, std::optional<int>(345)));

    After(150);
    After(150);
    EXPECT_EQ(Reported().size(), 1u) << "the same card is issued once";

    vreader::CardMemory working = WorkingCard();
    working.Uid = {0x04, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    rig.PutCard(working);
    After(150);
    EXPECT_EQ(Reported(), (std::vector<BatchReport::Kind>{BatchReport::Kind::Issued,
                                                          BatchReport::Kind::NotClean}));
    EXPECT_EQ(window.Run([&] { return shown.Tally->first; }), 1);

    // Unticked: the panel goes and no poll follows.
    window.Run([&] {
        shown.Ticked = false;
        batch->Toggled(false);
    });
    EXPECT_FALSE(window.Run([&] { return shown.Panel; }));
    rig.PutCard(VirtualReaderFixture::Level3Memory(kTransportKey));
    After(1000);
    EXPECT_EQ(Reported().back(), BatchReport::Kind::None);
}

// Once the reader goes away during the batch, the polls find an empty field until the link
// gives the reader up; then the batch stops, saying so, and the box goes off. Without a reader
// it does not start again.
TEST_F(BatchIssuerTest, StopsWhenTheReaderGoes) {
    Tick();
    After(0);
    EXPECT_TRUE(window.Run([&] { return shown.Ticked; }));
    rig.Reader.SetSilent(true);
    rig.Ports.Detach(1);
    for (int poll = 0; poll < 20 && Reported().empty(); ++poll) After(150);
    EXPECT_EQ(Reported(), std::vector<BatchReport::Kind>{BatchReport::Kind::Stopped});
    EXPECT_FALSE(window.Run([&] { return shown.Ticked; }));
    EXPECT_EQ(rig.Ui.MessageTexts(), std::vector<std::string>{"Нет считывателя"});
    After(1000);
    EXPECT_EQ(Reported().size(), 1u) << "no poll after the stop";

    Tick();
    EXPECT_FALSE(window.Run([&] { return shown.Ticked; })) << "no reader: the batch does not start";
    After(1000);
    EXPECT_EQ(Reported().size(), 1u);
}

}  // namespace
}  // namespace tessel::test

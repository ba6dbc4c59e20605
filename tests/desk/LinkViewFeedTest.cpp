// The reader link's feed to a window: what the link says on the operation thread reaches the view
// on the window's thread, the traffic log's lines gathered into one call; the reader search
// tells its port problems once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card/CardChannel.h"
#include "desk/LinkViewFeed.h"
#include "desk/ReaderSearch.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"
#include "tests/desk/FakeWindowThread.h"
#include "tests/support/ScriptedOperator.h"

namespace tessel {
namespace {

// Everything the view was asked to show, in order.
class RecordingView : public LinkView {
  public:
    std::vector<std::string> Statuses;
    std::vector<std::vector<std::string>> Details;  // each tooltip, its lines rendered
    std::vector<std::vector<std::string>> LogCalls;
    std::vector<std::string> Boxes;

    void ShowReaderStatus(const std::string& text) override { Statuses.push_back(text); }
    void ShowReaderDetails(const std::vector<DeskText>& lines) override {
        std::vector<std::string> rendered;
        for (const DeskText& line : lines) rendered.push_back(RenderDeskText(line));
        Details.push_back(rendered);
    }
    void AppendLogLines(const std::vector<std::string>& lines) override {
        LogCalls.push_back(lines);
    }
    void ShowPortProblems(const std::string& heading, const std::string& details) override {
        Boxes.push_back(heading + "|" + details);
    }

    std::vector<std::string> AllLogLines() const {
        std::vector<std::string> all;
        for (const auto& call : LogCalls) all.insert(all.end(), call.begin(), call.end());
        return all;
    }
};

// No port opens: COM1 refuses for want of permission when refusing, the others do not exist.
class UnusablePorts : public PortProvider {
  public:
    explicit UnusablePorts(bool refusing) : refusing_(refusing) {}

    OpenResult Open(uint32_t portNumber) override {
        OpenResult result;
        const bool refused = refusing_ && portNumber == 1;
        result.Device = refused ? "/dev/ttyUSB0" : "COM" + std::to_string(portNumber);
        result.Failure = refused ? OpenFailure::PermissionDenied : OpenFailure::NoDevice;
        result.Reason = refused ? "Permission denied" : "no device for this port number";
        if (refused) result.Group = "tessel";
        return result;
    }

  private:
    bool refusing_;
};

class LinkViewFeedTest : public ::testing::Test {
  protected:
    ReaderLink link;
    CardChannel channel{link};
    test::ScriptedOperator ui;
    Workstation station{channel, ui};
    test::FakeWindowThread thread;
    RecordingView view;
    std::unique_ptr<LinkViewFeed> feed =
        std::make_unique<LinkViewFeed>(link, station, thread, view);

    // Runs work on a thread other than the window's, as the operation thread does.
    static void OffWindow(const std::function<void()>& work) { std::thread(work).join(); }
};

TEST_F(LinkViewFeedTest, LinesFromAnotherThreadGoOverInOneCallInOrder) {
    OffWindow([this] {
        for (int i = 0; i < 70; ++i) AppendLog(link, "RX " + std::to_string(i));
    });
    EXPECT_EQ(thread.PostedEver(), 1);
    EXPECT_TRUE(view.LogCalls.empty());  // nothing touched the view off its thread

    EXPECT_EQ(thread.RunPosted(), 1);
    ASSERT_EQ(view.LogCalls.size(), 1u);
    ASSERT_EQ(view.LogCalls[0].size(), 70u);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(view.LogCalls[0][i], "RX " + std::to_string(i));

    // Once shown, the next line posts again.
    OffWindow([this] { AppendLog(link, "TX 1"); });
    EXPECT_EQ(thread.PostedEver(), 2);
    thread.RunPosted();
    EXPECT_EQ(view.AllLogLines().back(), "TX 1");
}

TEST_F(LinkViewFeedTest, OnTheWindowThreadEverythingShowsAtOnce) {
    AppendLog(link, "search");
    SetStatusText(link, "No reader");
    EXPECT_EQ(thread.PostedEver(), 0);
    EXPECT_EQ(view.AllLogLines(), std::vector<std::string>{"search"});
    EXPECT_EQ(view.Statuses, std::vector<std::string>{"No reader"});
    EXPECT_EQ(view.Details.size(), 1u);
}

TEST_F(LinkViewFeedTest, LinesFromSeveralThreadsArriveOnceEachInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                AppendLog(link, std::to_string(t) + ":" + std::to_string(i));
        });
    }
    // The window drains while they write.
    for (int round = 0; round < 50; ++round) thread.RunPosted();
    for (std::thread& writer : writers) writer.join();
    thread.RunPosted();

    std::vector<int> next(kThreads, 0);
    size_t count = 0;
    for (const std::string& line : view.AllLogLines()) {
        const int t = std::stoi(line.substr(0, line.find(':')));
        EXPECT_EQ(std::stoi(line.substr(line.find(':') + 1)), next[t]++) << line;
        ++count;
    }
    EXPECT_EQ(count, size_t{kThreads * kLines});
}

TEST_F(LinkViewFeedTest, StatusAndPortPathShowWithTheKeyProblemsInTheTooltip) {
    const struct {
        std::string ProgrammingKeyProblem;
        bool SettingsWorkKey;
        std::string SettingsWorkKeyProblem;
        std::vector<std::string> Details;
    } cases[] = {
        {"", true, "", {"/dev/ttyUSB3"}},
        {"tessel.ini, line 2: bad",
         true,
         "",
         {"/dev/ttyUSB3", "Programming key unavailable: tessel.ini, line 2: bad"}},
        {"",
         false,
         "tessel.ini cannot be read",
         {"/dev/ttyUSB3", "Рабочий ключ из файла настроек недоступен: tessel.ini cannot be read"}},
        {"",
         false,
         "",
         {"/dev/ttyUSB3",
          "При запуске выбран опубликованный тестовый ключ: рабочий ключ "
          "установки задаётся записью [keys] work файла настроек."}},
    };
    for (const auto& c : cases) {
        station.ProgrammingKeyProblem = c.ProgrammingKeyProblem;
        station.SettingsWorkKey.reset();
        if (c.SettingsWorkKey) station.SettingsWorkKey = AesKey{};
        station.SettingsWorkKeyProblem = c.SettingsWorkKeyProblem;
        view = RecordingView();
        OffWindow([this] {
            feed->SetPortPath("/dev/ttyUSB3");
            SetStatusText(link, "COM1: 115200");
        });
        EXPECT_TRUE(view.Statuses.empty());
        thread.RunPosted();
        EXPECT_EQ(view.Statuses, std::vector<std::string>{"COM1: 115200"});
        ASSERT_EQ(view.Details.size(), 2u);
        EXPECT_EQ(view.Details.back(), c.Details);
    }
}

TEST_F(LinkViewFeedTest, CallsPostedBeforeTheFeedWentAreDropped) {
    OffWindow([this] {
        AppendLog(link, "late");
        SetStatusText(link, "late");
    });
    feed.reset();
    EXPECT_EQ(thread.RunPosted(), 2);
    EXPECT_TRUE(view.LogCalls.empty());
    EXPECT_TRUE(view.Statuses.empty());
    // Detached: the link no longer reaches the view.
    OffWindow([this] { AppendLog(link, "later"); });
    EXPECT_EQ(thread.RunPosted(), 0);
}

TEST_F(LinkViewFeedTest, SearchKeepsPortProblemsInTheTooltipAndTellsThemOnce) {
    UnusablePorts refusing(true);
    UsePorts(link, refusing);
    ReaderSearch search(link);
    search.AtStart(*feed);
    ASSERT_FALSE(view.Details.empty());
    ASSERT_FALSE(view.Details.back().empty());
    EXPECT_EQ(view.Details.back()[0].rfind("/dev/ttyUSB0: permission denied", 0), 0u)
        << view.Details.back()[0];
    EXPECT_TRUE(view.Boxes.empty());  // the start-up report tells them at start

    const std::string problems =
        search.Problems([](const DeskText& text) { return RenderDeskText(text); });
    ASSERT_NE(problems.find('\n'), std::string::npos);
    search.TellOnce(problems);
    ASSERT_EQ(view.Boxes.size(), 1u);
    const std::string heading = problems.substr(0, problems.find('\n'));
    EXPECT_EQ(view.Boxes[0].substr(0, view.Boxes[0].find('|')), heading);
    EXPECT_NE(view.Boxes[0].find("|/dev/ttyUSB0: нет доступа"), std::string::npos) << view.Boxes[0];
    search.TellOnce(problems);
    EXPECT_EQ(view.Boxes.size(), 1u);
}

TEST_F(LinkViewFeedTest, SearchWithoutProblemsTellsNothingEvenLater) {
    UnusablePorts absent(false);
    UsePorts(link, absent);
    ReaderSearch search(link);
    search.AtStart(*feed);
    search.TellOnce("");
    search.TellOnce("COM1: refused\nlater");
    EXPECT_TRUE(view.Boxes.empty());
    // A single line is a heading without details.
    ReaderSearch single(link);
    single.AtStart(*feed);
    single.TellOnce("Only a heading");
    EXPECT_EQ(view.Boxes, std::vector<std::string>{"Only a heading|"});
}

}  // namespace
}  // namespace tessel

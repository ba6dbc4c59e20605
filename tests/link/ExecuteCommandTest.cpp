#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "link/ExecuteCommand.h"
#include "link/LinkState.h"
#include "link/ReaderLink.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScriptedReader.h"

namespace tessel::test {
namespace {

std::string HexBytes(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        text += two;
    }
    return text;
}

Bytes Identification() {
    Bytes id(40, 0x00);
    id[21] = 0x1C;
    id[22] = 0x03;
    id[35] = 0x01;
    id[34] = 0x0A;
    id[32] = 0x03;
    return id;
}

std::vector<std::string> SearchTexts(std::initializer_list<int> ports) {
    std::vector<std::string> texts;
    for (int port : ports) texts.push_back("Search reader at COM" + std::to_string(port));
    return texts;
}

// Ports that exist but refuse to open, in front of the in-memory ones.
class RefusingPorts : public PortProvider {
  public:
    explicit RefusingPorts(PortProvider& inner) : inner_(inner) {}
    std::map<uint32_t, OpenResult (*)()> Refused;

    OpenResult Open(uint32_t portNumber) override {
        auto refused = Refused.find(portNumber);
        return refused == Refused.end() ? inner_.Open(portNumber) : refused->second();
    }

  private:
    PortProvider& inner_;
};

constexpr LinkResult kReply{LinkOutcome::Reply};
constexpr LinkResult kNoReply{LinkOutcome::NoReply};
constexpr LinkResult Status(uint8_t status) {
    return {LinkOutcome::Status, status};
}

class ExecuteCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { SetLinkWindow(link, &window); }

    // Connects to the reader on COM3 and forgets what the window saw.
    void Connect() {
        ports.Attach(3, reader);
        ASSERT_TRUE(FindReader(link));
        window = RecordingWindow();
    }

    LinkResult Send(uint8_t command, const Bytes& data, LogMark mark = LogMark::Full) {
        return RunCommand(link, command, data, mark).Result;
    }

    ManualClock clock;
    ScriptedReader reader{clock};
    ScriptedReader other{clock}, another{clock};  // outlive the link, which may still hold them
    MemoryPortProvider ports{clock};
    RecordingWindow window;
    ReaderLink link{&ports, &clock};
};

TEST_F(ExecuteCommandTest, SearchSkipsMissingPortsAndFindsTheReaderOnCom3) {
    ports.Attach(3, reader);
    EXPECT_TRUE(FindReader(link));

    auto expected = SearchTexts({1, 1, 2, 3});
    expected.push_back("Reader 01.0a.00.03 at COM3");
    EXPECT_EQ(window.StatusTexts, expected);
    EXPECT_EQ(window.LogLines,
              (std::vector<std::string>{"TX 00: ", "RX 00: " + HexBytes(Identification())}));
    EXPECT_EQ(window.PortPaths, (std::vector<std::string>{"mem:COM3"}));
    EXPECT_EQ(StateOf(link).PortNumber, 3u);
    EXPECT_EQ(Bytes(StateOf(link).ReaderVersion, StateOf(link).ReaderVersion + 4),
              (Bytes{0x01, 0x0A, 0x00, 0x03}));
    EXPECT_EQ(reader.CommandsAt(115200), (Bytes{0x00, 0x22, 0x00}));
}

TEST_F(ExecuteCommandTest, ReaderAt57600IsSwitchedAndTheCallersDataArrivesUnchanged) {
    reader.AnswerBaud = 57600;
    ports.Attach(1, reader);
    EXPECT_EQ(Send(0x4A, {0x01, 0x0A, 0x33}), kReply);

    std::vector<std::pair<uint8_t, uint32_t>> seen;
    for (const auto& f : reader.Frames) seen.emplace_back(f.Command, f.Baud);
    EXPECT_EQ(seen, (std::vector<std::pair<uint8_t, uint32_t>>{{0x00, 115200},
                                                               {0x00, 57600},
                                                               {0x22, 57600},
                                                               {0x01, 57600},
                                                               {0x00, 115200},
                                                               {0x22, 115200},
                                                               {0x4A, 115200}}));
    EXPECT_EQ(reader.Frames[3].Data, (Bytes{0x02, 0x07}));
    EXPECT_EQ(reader.Frames.back().Data, (Bytes{0x01, 0x0A, 0x33}));
    EXPECT_EQ(window.StatusTexts,
              (std::vector<std::string>{"Search reader at COM1", "Reader 01.0a.00.03 at COM1"}));
    EXPECT_EQ(window.LogLines, (std::vector<std::string>{"TX 4A: 01 0A 33 ", "RX 00: 01 0A 33 "}));
}

TEST_F(ExecuteCommandTest, PortsWithoutAUsableReaderAreClosedAndPassed) {
    ScriptedReader& silent = other;
    ScriptedReader& stuckAtLowRate = another;
    silent.SilentFrames = 1000;
    stuckAtLowRate.AnswerBaud = 19200;
    stuckAtLowRate.FollowsSwitch = false;
    ports.Attach(1, silent);
    ports.Attach(2, stuckAtLowRate);
    ports.Attach(3, reader);
    EXPECT_TRUE(FindReader(link));

    EXPECT_EQ(silent.Rates, (std::vector<uint32_t>{115200, 57600, 38400, 19200, 9600}));
    const Bytes atLowRate = stuckAtLowRate.CommandsAt(19200);
    EXPECT_EQ(std::count(atLowRate.begin(), atLowRate.end(), 0x01), 2);
    EXPECT_EQ(window.PortPaths,
              (std::vector<std::string>{"mem:COM1", "", "mem:COM2", "", "mem:COM3"}));
    EXPECT_EQ(window.StatusTexts.back(), "Reader 01.0a.00.03 at COM3");
}

TEST_F(ExecuteCommandTest, StatusZeroToIdentificationIsNoReaderEvenWithAnOldIdentification) {
    const Bytes id = Identification();
    std::memcpy(StateOf(link).LastReply, id.data(), id.size());
    StateOf(link).LastReplyLength = static_cast<uint32_t>(id.size());
    ScriptedReader& statusOnly = other;
    statusOnly.AnswerBaud = 0;
    for (int i = 0; i < 5; ++i)
        statusOnly.Script.push_back([](const HostFrame& f) { return StatusFrame(f.Sequence, 0); });
    ports.Attach(1, statusOnly);
    ports.Attach(2, reader);
    EXPECT_TRUE(FindReader(link));
    EXPECT_EQ(window.StatusTexts.back(), "Reader 01.0a.00.03 at COM2");
    EXPECT_EQ(statusOnly.CommandsAt(115200), (Bytes{0x00}));  // no 0x22: it was not identified
}

TEST_F(ExecuteCommandTest, NoReaderEndsAtCom255AndTheNextCallStartsAtCom256) {
    StateOf(link).FailedCommands = 2;
    EXPECT_EQ(RunCommand(link, 0x00, {}).Result.Outcome, LinkOutcome::NoReader);
    ASSERT_EQ(window.StatusTexts.size(), 257u);
    EXPECT_EQ(window.StatusTexts[0], "Search reader at COM1");
    EXPECT_EQ(window.StatusTexts[1], "Search reader at COM1");
    EXPECT_EQ(window.StatusTexts[255], "Search reader at COM255");
    EXPECT_EQ(window.StatusTexts[256], "No reader");
    EXPECT_EQ(StateOf(link).PortNumber, 256u);
    EXPECT_TRUE(window.LogLines.empty());
    EXPECT_EQ(StateOf(link).FailedCommands, 2);

    ports.Attach(2, reader);
    window = RecordingWindow();
    EXPECT_TRUE(FindReader(link));
    auto expected = SearchTexts({256, 1, 2});
    expected.push_back("Reader 01.0a.00.03 at COM2");
    EXPECT_EQ(window.StatusTexts, expected);
}

TEST_F(ExecuteCommandTest, ResultsAreMappedAndFailuresRetriedFourTimes) {
    Connect();
    ASSERT_EQ(Send(0x45, {0x00, 0xAB}), kReply);  // the reply that later lines show again
    const std::string oldReply = "00 AB ";
    struct Case {
        uint8_t Status;
        LinkResult Result;
        uint8_t Logged;  // the code of the RX line
        size_t Attempts;
        int32_t FailedAfter;
    } cases[] = {
        {0x55, Status(0x00), 0x00, 1, 0}, {0x07, Status(0x06), 0x06, 1, 0},
        {0x06, Status(0x06), 0x06, 1, 0}, {0x00, Status(0x00), 0x00, 1, 0},
        {0x10, Status(0x10), 0x10, 1, 0}, {240, Status(240), 240, 1, 0},
        {241, Status(241), 241, 4, 1},    {254, Status(254), 254, 4, 2},
        {255, kNoReply, 255, 4, 3},       {0x55, Status(0x00), 0x00, 1, 0},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i)
            reader.Script.push_back(
                [s = c.Status](const HostFrame& f) { return StatusFrame(f.Sequence, s); });
        const size_t before = reader.Frames.size();
        EXPECT_EQ(Send(0x45, {0x00}), c.Result) << int(c.Status);
        EXPECT_EQ(reader.Frames.size() - before, c.Attempts) << int(c.Status);
        EXPECT_EQ(StateOf(link).FailedCommands, c.FailedAfter) << int(c.Status);
        char code[4];
        std::snprintf(code, sizeof code, "%02X", c.Logged);
        EXPECT_EQ(window.LogLines.back(), "RX " + std::string(code) + ": " + oldReply);
        reader.Script.clear();
    }
}

TEST_F(ExecuteCommandTest, FifthFailedCallLosesTheReaderAndFindsItAgain) {
    Connect();
    reader.SilentFrames = 20;  // four calls of four attempts, and four more
    for (int call = 1; call <= 4; ++call) {
        EXPECT_EQ(Send(0x45, {0x00}), kNoReply);
        EXPECT_EQ(StateOf(link).FailedCommands, call);
    }
    EXPECT_TRUE(window.StatusTexts.empty());
    window = RecordingWindow();

    const size_t before = reader.Frames.size();
    EXPECT_EQ(Send(0x45, {0x00}), kReply);
    EXPECT_EQ(StateOf(link).FailedCommands, 0);
    EXPECT_EQ(window.StatusTexts, (std::vector<std::string>{"Lost reader", "Search reader at COM3",
                                                            "Reader 01.0a.00.03 at COM3"}));
    EXPECT_EQ(window.LogLines,
              (std::vector<std::string>{"TX 45: 00 ", "TX 45: 00 ", "RX 00: 00 "}));
    EXPECT_EQ(window.PortPaths, (std::vector<std::string>{"", "mem:COM3"}));
    // Four silent attempts, identification and 0x22, then the command once more.
    EXPECT_EQ(reader.Frames.size() - before, 7u);
}

TEST_F(ExecuteCommandTest, ReaderThatStaysAwayEndsTheFifthCallWithNoReader) {
    Connect();
    reader.SilentFrames = 1000;
    // Four calls without a reply; the fifth loses the reader and finds none.
    for (int call = 1; call <= 5; ++call)
        EXPECT_EQ(Send(0x45, {0x00}), call < 5 ? kNoReply : LinkResult{LinkOutcome::LostReader});
    EXPECT_EQ(window.StatusTexts.front(), "Lost reader");
    EXPECT_EQ(window.StatusTexts[1], "Search reader at COM3");
    EXPECT_EQ(window.StatusTexts[2], "Search reader at COM4");
    EXPECT_EQ(window.StatusTexts[3], "Search reader at COM1");
    EXPECT_EQ(window.StatusTexts.back(), "No reader");
    EXPECT_EQ(StateOf(link).FailedCommands, 0);
    EXPECT_FALSE(StateOf(link).PortHandle);
}

// What the link reports is typed: a data reply, a reader's status (0x55 read as 0) that is no
// reply, or no reply. A request that must not be repeated is sent once.
TEST_F(ExecuteCommandTest, TypedResultsAndRequestsSentOnce) {
    Connect();
    reader.Script.push_back([](const HostFrame& f) { return StatusFrame(f.Sequence, 0x55); });
    const Bytes detect = {0x00};
    LinkResult result = RunCommand(link, 0x45, detect).Result;
    EXPECT_EQ(result, Status(0));
    EXPECT_FALSE(result.IsReply());

    result = RunCommand(link, 0x45, detect).Result;
    EXPECT_EQ(result.Outcome, LinkOutcome::Reply);

    for (Repeat repeat : {Repeat::Never, Repeat::Allowed}) {
        reader.SilentFrames = 4;
        const size_t before = reader.Frames.size();
        result = RunCommand(link, 0x4A, detect, LogMark::Full, repeat).Result;
        EXPECT_EQ(result.Outcome, LinkOutcome::NoReply);
        EXPECT_EQ(reader.Frames.size() - before, repeat == Repeat::Never ? 1u : 4u);
    }
}

// A reader lost on a request that must not be repeated: the port is closed and nothing more is
// sent, not even a search, until the next operation begins.
TEST_F(ExecuteCommandTest, LostReaderEndsTheOperation) {
    Connect();
    reader.SilentFrames = 1;
    StateOf(link).FailedCommands = 4;
    const size_t before = reader.Frames.size();
    const Bytes data = {0x01};
    EXPECT_EQ(RunCommand(link, 0x4A, data, LogMark::Full, Repeat::Never).Result.Outcome,
              LinkOutcome::LostReader);
    EXPECT_EQ(reader.Frames.size() - before, 1u);
    EXPECT_EQ(window.StatusTexts, std::vector<std::string>{"Lost reader"});
    EXPECT_FALSE(StateOf(link).PortHandle);

    const size_t logLines = window.LogLines.size();
    EXPECT_EQ(RunCommand(link, 0x45, data).Result.Outcome, LinkOutcome::LostReader);
    EXPECT_EQ(reader.Frames.size() - before, 1u);
    EXPECT_EQ(window.LogLines.size(), logLines);

    BeginOperation(link);
    EXPECT_EQ(RunCommand(link, 0x45, data).Result.Outcome, LinkOutcome::Reply);
    EXPECT_EQ(window.StatusTexts.back(), "Reader 01.0a.00.03 at COM3");
}

TEST_F(ExecuteCommandTest, KeyMaterialLinesEndAfterTheCode) {
    Connect();
    EXPECT_EQ(Send(0x4A, {0x01, 0xA8, 0x00, 0x90}, LogMark::KeyMaterial), kReply);
    reader.Script.push_back([](const HostFrame& f) { return StatusFrame(f.Sequence, 0x07); });
    EXPECT_EQ(Send(0x4A, {0x01, 0xA8, 0x00, 0x90}, LogMark::KeyMaterial), Status(6));
    EXPECT_EQ(window.LogLines,
              (std::vector<std::string>{"TX 4A: ", "RX 00: ", "TX 4A: ", "RX 06: "}));
    EXPECT_EQ(reader.Frames.back().Data, (Bytes{0x01, 0xA8, 0x00, 0x90}));
}

// The reply comes back with the command. One to a command that carries a key leaves no copy in
// the link; any other stays there, since the log lists it again for a command that gets none.
TEST_F(ExecuteCommandTest, RepliesComeBackAndAKeyStaysWithTheCaller) {
    Connect();
    const Bytes request = {0x01, 0xA8, 0x00, 0x90, 0x5A, 0x5A};
    const Bytes answer = {0x0A, 0x90, 0x5A, 0x5A};
    for (LogMark mark : {LogMark::KeyMaterial, LogMark::Full}) {
        reader.Script.push_back(
            [&answer](const HostFrame& f) { return ReplyFrame(f.Sequence, 0x4A, answer); });
        const LinkReply reply = RunCommand(link, 0x4A, request, mark);
        ASSERT_TRUE(reply.IsReply());
        EXPECT_EQ(Bytes(reply.Bytes().begin(), reply.Bytes().end()), answer);
        const Bytes kept(StateOf(link).LastReply, StateOf(link).LastReply + answer.size());
        EXPECT_EQ(kept, mark == LogMark::KeyMaterial ? Bytes(answer.size(), 0) : answer);
    }
    // No reply, no bytes: a status frame's result carries none.
    reader.Script.push_back([](const HostFrame& f) { return StatusFrame(f.Sequence, 0x07); });
    EXPECT_TRUE(RunCommand(link, 0x4A, request).Bytes().empty());
}

// At its end the link keeps no reply.
TEST(LinkEnd, DestroyedLinkLeavesNoReplyBehind) {
    alignas(ReaderLink) unsigned char storage[sizeof(ReaderLink)];
    auto* link = new (storage) ReaderLink();
    const unsigned char* reply = StateOf(*link).LastReply;
    std::memset(StateOf(*link).LastReply, 0x5A, sizeof StateOf(*link).LastReply);
    link->~ReaderLink();
    EXPECT_EQ(Bytes(reply, reply + kMaxReplyData), Bytes(kMaxReplyData, 0));
}

TEST(ReaderLinkLifetime, ClosingSendsCommand03OnlyWhenConnected) {
    ManualClock clock;
    ScriptedReader reader(clock);
    MemoryPortProvider ports(clock);
    ports.Attach(1, reader);
    {
        ReaderLink idle(&ports, &clock);
        EXPECT_EQ(StateOf(idle).PortNumber, 1u);
    }
    EXPECT_TRUE(reader.Frames.empty());
    {
        ReaderLink link(&ports, &clock);  // no window: texts and lines are dropped
        ASSERT_TRUE(FindReader(link));
    }
    EXPECT_EQ(reader.Frames.back().Command, 0x03);
    EXPECT_TRUE(reader.Frames.back().Data.empty());
}

}  // namespace
}  // namespace tessel::test

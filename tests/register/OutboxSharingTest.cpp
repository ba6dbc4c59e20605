#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "register/RegisterOutbox.h"
#include "tests/register/OutboxTestFiles.h"
#include "tests/register/TakingRegister.h"

namespace tessel {
namespace {

constexpr char kRegister[] = "/srv/register.sqlite";

// Another program on the machine with the same outbox, driven through its input.
class Program {
  public:
    Program(const std::string& outbox, const std::string& registerName) {
        int in[2], out[2];
        // Not inherited by the programs started after it: each one's input ends when it is closed
        // here.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            execl(OUTBOX_PROGRAM, OUTBOX_PROGRAM, outbox.c_str(), registerName.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Program() {
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    void Send(const std::string& command) {
        const std::string line = command + "\n";
        ASSERT_EQ(write(input_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    // The answer to the command sent before; empty when the program ended or said nothing for a
    // minute.
    std::string Answer() {
        for (;;) {
            const size_t end = read_.find('\n');
            if (end != std::string::npos) {
                std::string line = read_.substr(0, end);
                read_.erase(0, end + 1);
                return line;
            }
            pollfd ready{output_, POLLIN, 0};
            if (poll(&ready, 1, 60000) <= 0) return {};
            char buffer[4096];
            const ssize_t got = read(output_, buffer, sizeof buffer);
            if (got <= 0) return {};
            read_.append(buffer, static_cast<size_t>(got));
        }
    }
    std::string Ask(const std::string& command) {
        Send(command);
        return Answer();
    }
    // Ends it as a program that stops does; its exit status.
    int Stop() {
        close(input_);
        input_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string read_;
};

// The numbers of a "kept ..." answer.
std::vector<uint64_t> Kept(const std::string& answer) {
    std::istringstream words(answer);
    std::string word;
    words >> word;
    EXPECT_EQ(word, "kept") << answer;
    std::vector<uint64_t> numbers;
    uint64_t number = 0;
    while (words >> number) numbers.push_back(number);
    return numbers;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Confirmations(int64_t first, int count) {
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i) calls.push_back("confirm " + std::to_string(first + i));
    return calls;
}

class OutboxSharingTest : public ::testing::Test {
  protected:
    TempFolder dir_;
    std::string Path() const { return dir_.File("register-outbox.jsonl"); }
    std::string Log() const { return dir_.File("register.log"); }

    // What a program started now finds, and gives its register.
    std::vector<std::string> ReplayedByANewProgram(size_t pending) {
        RegisterOutbox outbox(Path(), kRegister);
        outbox.Load();
        EXPECT_EQ(outbox.Problem(), "");
        EXPECT_EQ(outbox.Pending(), pending);
        TakingRegister cards;
        EXPECT_TRUE(outbox.Replay(cards));
        EXPECT_EQ(outbox.Pending(), 0u);
        return cards.Taken;
    }
};

// Two programs that both read the outbox at their start and then keep an entry each: neither
// loses the other's, their numbers differ, one never drops the other's entry, and each gives
// its own entries to the register while the other runs. Those of one that stopped go to the
// register with the next replay.
TEST_F(OutboxSharingTest, TwoProgramsKeepEachOthersEntries) {
    Program a(Path(), kRegister), b(Path(), kRegister);
    ASSERT_EQ(a.Ask("pending"), "pending 0");
    ASSERT_EQ(b.Ask("pending"), "pending 0");
    const std::vector<uint64_t> fromA = Kept(a.Ask("keep 101 1"));
    const std::vector<uint64_t> fromB = Kept(b.Ask("keep 202 1"));
    ASSERT_EQ(fromA.size(), 1u);
    ASSERT_EQ(fromB.size(), 1u);
    EXPECT_NE(fromA[0], fromB[0]);
    EXPECT_EQ(a.Ask("drop " + std::to_string(fromB[0])), "dropped");
    EXPECT_EQ(a.Ask("pending"), "pending 2") << "a number of B's names no entry of A's";

    EXPECT_EQ(b.Ask("replay " + Log() + " 0"), "taken 1");
    EXPECT_EQ(Lines(ReadText(Log())), (std::vector<std::string>{"confirm 202"}))
        << "A runs: its entry is A's to give";
    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Ask("pending"), "pending 1") << "A's stop keeps its entry";
    EXPECT_EQ(b.Ask("replay " + Log() + " 0"), "taken 1");
    EXPECT_EQ(Lines(ReadText(Log())), (std::vector<std::string>{"confirm 202", "confirm 101"}));
    EXPECT_EQ(b.Ask("pending"), "pending 0");
}

// An entry taken over from a program that stopped is this program's under a number of its own:
// a late drop of an entry this program kept and gave long ago never removes it.
TEST_F(OutboxSharingTest, TakenOverEntryIsNotDroppedByAnEarlierNumber) {
    Program b(Path(), kRegister);
    const std::vector<uint64_t> early = Kept(b.Ask("keep 202 1"));
    ASSERT_EQ(early.size(), 1u);
    ASSERT_EQ(b.Ask("replay " + Log() + " 0"), "taken 1");
    {
        Program a(Path(), kRegister);
        const std::vector<uint64_t> fromA = Kept(a.Ask("keep 101 1"));
        ASSERT_EQ(fromA, early) << "the file was empty: the same number";
        ASSERT_EQ(a.Stop(), 0);
    }
    EXPECT_EQ(b.Ask("replay-refused"), std::string("refused ") + TakingRegister::kRefusal);
    EXPECT_EQ(b.Ask("drop " + std::to_string(early[0])), "dropped");
    EXPECT_EQ(b.Ask("pending"), "pending 1");
    EXPECT_EQ(b.Ask("replay " + Log() + " 0"), "taken 1");
    EXPECT_EQ(Lines(ReadText(Log())), (std::vector<std::string>{"confirm 202", "confirm 101"}));
}

// Several programs keeping entries at the same moment: every entry is in the file once, each
// program's in its order.
TEST_F(OutboxSharingTest, ConcurrentAppendsLoseNone) {
    constexpr int kPrograms = 4;
    constexpr int kEach = 25;
    std::vector<std::unique_ptr<Program>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<Program>(Path(), kRegister));
        ASSERT_EQ(programs.back()->Ask("pending"), "pending 0");
    }
    for (int i = 0; i < kPrograms; ++i)
        programs[i]->Send("keep " + std::to_string(1000 * (i + 1)) + " " + std::to_string(kEach));
    std::vector<uint64_t> numbers;
    for (auto& program : programs) {
        const std::vector<uint64_t> kept = Kept(program->Answer());
        EXPECT_EQ(kept.size(), static_cast<size_t>(kEach));
        numbers.insert(numbers.end(), kept.begin(), kept.end());
        EXPECT_EQ(program->Stop(), 0);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end())
        << "no number given twice";

    const std::vector<std::string> taken = ReplayedByANewProgram(kPrograms * kEach);
    for (int i = 0; i < kPrograms; ++i) {
        SCOPED_TRACE(i);
        const std::string prefix = "confirm " + std::to_string(i + 1);
        std::vector<std::string> ofProgram;
        for (const std::string& call : taken)
            if (call.size() == prefix.size() + 3 && call.starts_with(prefix))
                ofProgram.push_back(call);
        EXPECT_EQ(ofProgram, Confirmations(1000 * (i + 1), kEach));
    }
    EXPECT_EQ(taken.size(), static_cast<size_t>(kPrograms * kEach));
}

// Entries of a program that stopped, replayed by two programs at the same moment: the register
// gets each once, in order.
TEST_F(OutboxSharingTest, TwoReplaysAtOnceGiveEachEntryOnce) {
    {
        Program keeper(Path(), kRegister);
        ASSERT_EQ(Kept(keeper.Ask("keep 1 30")).size(), 30u);
        ASSERT_EQ(keeper.Stop(), 0);
    }
    Program a(Path(), kRegister), b(Path(), kRegister);
    ASSERT_EQ(a.Ask("pending"), "pending 30");
    ASSERT_EQ(b.Ask("pending"), "pending 30");
    a.Send("replay " + Log() + " 5");
    b.Send("replay " + Log() + " 5");
    int taken = 0;
    for (Program* program : {&a, &b}) {
        std::istringstream answer(program->Answer());
        std::string word;
        int count = -1;
        answer >> word >> count;
        ASSERT_EQ(word, "taken");
        taken += count;
    }
    EXPECT_EQ(taken, 30);
    EXPECT_EQ(Lines(ReadText(Log())), Confirmations(1, 30));
    EXPECT_EQ(a.Ask("pending"), "pending 0");
}

// A program that ends after the register took an entry, before the outbox let it go: the entry
// is given again by the next one, and none that the register did not take is lost.
TEST_F(OutboxSharingTest, EndingWhileReplayingLosesNoEntry) {
    Program dying(Path(), kRegister);
    ASSERT_EQ(Kept(dying.Ask("keep 1 3")).size(), 3u);
    dying.Send("replay-and-die " + Log());
    EXPECT_EQ(dying.Answer(), "");
    EXPECT_EQ(dying.Stop(), 3);
    EXPECT_EQ(Lines(ReadText(Log())), Confirmations(1, 1));
    EXPECT_EQ(ReplayedByANewProgram(3), Confirmations(1, 3));
}

}  // namespace
}  // namespace tessel

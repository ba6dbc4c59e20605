// tessel-vreader as a separate program on a pseudo-terminal, driven by the real link with the
// real clock: reader search at a lower rate, card commands, standard-input commands, the card
// file and the trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "link/ExecuteCommand.h"
#include "link/PosixSerialPort.h"
#include "link/ReaderLink.h"
#include "tests/support/RunProgram.h"
#include "tests/support/VirtualReaderFixture.h"
#include "vreader/CardFile.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// The program with pipes on its standard input, output and error output.
class Program {
  public:
    explicit Program(const std::vector<std::string>& arguments) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(in[1]);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv{const_cast<char*>(TESSEL_VREADER_PATH)};
            for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        input_ = fdopen(in[1], "w");
        output_ = fdopen(out[0], "r");
        errors_ = fdopen(err[0], "r");
    }
    ~Program() {
        if (input_) fclose(input_);
        if (output_) fclose(output_);
        if (errors_) fclose(errors_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string ReadLine() { return LineFrom(output_); }
    std::string ReadErrorLine() { return LineFrom(errors_); }
    void Send(const std::string& line) {
        fputs((line + "\n").c_str(), input_);
        fflush(input_);
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    static std::string LineFrom(FILE* stream) {
        char line[512];
        if (!stream || !fgets(line, sizeof(line), stream)) return "";
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    FILE* errors_ = nullptr;
};

TEST(VreaderProgram, ServesTheLinkOnAPseudoTerminal) {
    const fs::path dir = fs::temp_directory_path() / ("vreader-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string cardFile = (dir / "card.json").string();
    const std::string secondFile = (dir / "second.json").string();
    {
        std::ofstream second(secondFile);
        second << vreader::CardToJson(
            vreader::FactoryFreshCard(vreader::CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}));
    }
    Program program({"--card", cardFile, "--card", secondFile, "--new-size", "2k",
                     "--new-uid-length", "4", "--baud", "57600", "--link",
                     (dir / "reader").string(), "--trace", (dir / "trace.jsonl").string()});
    const std::string slave = program.ReadLine();
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(fs::read_symlink(dir / "reader").string(), slave);

    test::RecordingWindow window;
    {
        PosixPortProvider ports({{1, (dir / "reader").string()}});
        ReaderLink link(&ports, &SystemClock());
        SetLinkWindow(link, &window);

        const uint8_t detect[] = {0x00};
        LinkReply reply = RunCommand(link, 0x45, detect);
        ASSERT_TRUE(reply.IsReply());
        EXPECT_EQ(window.LastStatus(), "Reader 01.01.00.04 at COM1");
        // The new card: 2K, four-byte UID, level 0.
        ASSERT_EQ(reply.Bytes().size(), 7u);
        EXPECT_EQ(reply.Bytes()[0], 0x04);
        EXPECT_EQ(reply.Bytes()[2], 0x20);

        program.Send("put " + secondFile);
        EXPECT_EQ(program.ReadLine(), "field: " + secondFile);
        reply = RunCommand(link, 0x45, detect);
        ASSERT_TRUE(reply.IsReply());
        EXPECT_EQ(std::vector<uint8_t>(reply.Bytes().begin() + 3, reply.Bytes().end()),
                  (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
        const uint8_t rats[] = {0x01, 0xE0, 0x70};
        EXPECT_EQ(RunCommand(link, 0x4A, rats).Result.Outcome, LinkOutcome::Reply);
        // Write Perso of a key into the 2K card, which is saved at once.
        const uint8_t perso[] = {0x01, 0x02, 0xA8, 0x00, 0x40, 1,  2,  3,  4,  5, 6,
                                 7,    8,    9,    10,   11,   12, 13, 14, 15, 16};
        reply = RunCommand(link, 0x4A, perso, LogMark::KeyMaterial);
        ASSERT_TRUE(reply.IsReply());
        EXPECT_EQ(reply.Bytes()[1], 0x90);

        program.Send("remove");
        EXPECT_EQ(program.ReadLine(), "field: empty");
        EXPECT_EQ(RunCommand(link, 0x45, detect).Result, (LinkResult{LinkOutcome::Status, 6}));

        program.Send("list");
        EXPECT_EQ(program.ReadLine().rfind("  " + cardFile + " uid=", 0), 0u);
        EXPECT_EQ(program.ReadLine(), "  " + secondFile + " uid=A1B2C3D4 size=2k level=0");
    }
    program.Send("quit");
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(fs::exists(dir / "reader"));

    vreader::CardMemory created, second;
    std::string error;
    ASSERT_TRUE(vreader::LoadCardFile(cardFile, created, error)) << error;
    EXPECT_EQ(created.Size, vreader::CardSize::TwoK);
    EXPECT_EQ(created.Uid.size(), 4u);
    EXPECT_EQ(created.SecurityLevel, 0);
    ASSERT_TRUE(vreader::LoadCardFile(secondFile, second, error)) << error;
    EXPECT_EQ(second.Keys.at(0x4000)[15], 16);

    std::ifstream trace(dir / "trace.jsonl");
    const std::string text((std::istreambuf_iterator<char>(trace)), {});
    EXPECT_NE(text.find("\"name\":\"WritePerso\""), std::string::npos);
    EXPECT_NE(text.find("\"address\":\"4000\""), std::string::npos);
    EXPECT_EQ(text.find("0102030405060708"), std::string::npos);
    fs::remove_all(dir);
}

// A card file of the wrong shape is refused with its name and the field: at start the program
// ends with an error; through "put" the running program keeps the card in its field.
TEST(VreaderProgram, MalformedCardFileIsRefusedNamingFileAndField) {
    const fs::path dir = fs::temp_directory_path() / ("vreader-bad-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.json").string();
    const std::string bad = (dir / "bad.json").string();
    {
        std::ofstream(good) << vreader::CardToJson(
            vreader::FactoryFreshCard(vreader::CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}));
        std::ofstream(bad) << R"({"uid":"04112233","size":4,"securityLevel":0})";
    }
    const std::string refusal = "error: " + bad + ": \"size\" must be \"2k\" or \"4k\"";

    Program atStart({"--card", good, "--card", bad});
    EXPECT_EQ(atStart.ReadLine(), "");
    EXPECT_EQ(atStart.ReadErrorLine(), refusal);
    EXPECT_EQ(atStart.Wait(), 1);

    Program running({"--card", good});
    ASSERT_FALSE(running.ReadLine().empty());  // the pseudo-terminal
    running.Send("put " + bad);
    EXPECT_EQ(running.ReadErrorLine(), refusal + "; the field keeps its card");
    running.Send("list");
    EXPECT_EQ(running.ReadLine(), "* " + good + " uid=A1B2C3D4 size=2k level=0");
    running.Send("quit");
    EXPECT_EQ(running.Wait(), 0);
    fs::remove_all(dir);
}

TEST(VreaderProgram, AnswersHelpAndVersionWithoutServing) {
    for (const char* option : {"--help", "-h"}) {
        const auto run = test::RunWithoutDisplay(TESSEL_VREADER_PATH, {option});
        EXPECT_EQ(run.Status, 0) << option;
        for (const char* word :
             {"--card FILE", "--new-size 2k|4k", "--new-uid-length 4|7", "--link PATH",
              "--baud RATE", "--trace FILE", "--version", "put FILE", "remove", "list", "quit"})
            EXPECT_NE(run.Out.find(word), std::string::npos) << word;
        EXPECT_EQ(run.Err, "");
    }
    for (const char* option : {"--version", "-v"}) {
        const auto run = test::RunWithoutDisplay(TESSEL_VREADER_PATH, {option});
        EXPECT_EQ(run.Status, 0);
        EXPECT_EQ(run.Out, std::string("tessel-vreader ") + TESSEL_VERSION + "\n");
    }
}

TEST(VreaderProgram, MistakesGetOneLineAndStatusTwo) {
    const struct {
        std::vector<std::string> Args;
        std::string Reason;
    } cases[] = {
        {{"--bogus", "x"}, "Unknown option '--bogus'."},
        {{"--card", "a.json", "-q"}, "Unknown option '-q'."},
        {{"--card", "a.json", "b.json"}, "Unexpected argument 'b.json'."},
        {{"--card"}, "Missing value after '--card'."},
        {{"--card=a.json", "--new-size", "3k"}, "--new-size must be 2k or 4k."},
        {{"--card", "a.json", "--new-uid-length=10"}, "--new-uid-length must be 4 or 7."},
        {{"--card", "a.json", "--baud", "4800"},
         "--baud must be 9600, 19200, 38400, 57600 or 115200."},
        {{}, "At least one --card FILE is needed."},
        {{"--trace", "t.jsonl"}, "At least one --card FILE is needed."},
    };
    for (const auto& c : cases) {
        const auto run = test::RunWithoutDisplay(TESSEL_VREADER_PATH, c.Args);
        EXPECT_EQ(run.Status, 2) << c.Reason;
        EXPECT_EQ(run.Err, "tessel-vreader: " + c.Reason + " Try 'tessel-vreader --help'.\n");
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_FALSE(fs::exists("a.json"));
}

}  // namespace
}  // namespace tessel

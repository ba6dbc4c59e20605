#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "register/RegisterOutbox.h"
#include "tests/register/OutboxTestFiles.h"
#include "tests/register/TakingRegister.h"

namespace tessel {
namespace {

CardEntry Personalised() {
    CardEntry entry;
    entry.Kind = kRecordPersonalisation;
    entry.Uid = "04.11.22.33.44.55.66";
    entry.Level = 3;
    entry.Outcome = kOutcomeUnknown;
    entry.CardHolds = "сектор 2: ключ \"A\"\nстрока";
    return entry;
}

CardEntry Working() {
    CardEntry entry;
    entry.Kind = kRecordWorkingCard;
    entry.Uid = "04.AA";
    entry.Facility = 12;
    entry.Code = 345;
    entry.Outcome = kOutcomeWritten;
    return entry;
}

// Every kind of settlement, in the order they were kept, and what the register gets for each.
const std::vector<std::pair<Settlement, std::string>>& Settlements() {
    static const std::vector<std::pair<Settlement, std::string>> all = {
        {Settlement::Confirm(7), "confirm 7"},
        {Settlement::Fail(8, "блок 8: прежнее содержимое"), "fail 8 блок 8: прежнее содержимое"},
        {Settlement::MarkUnknown(9, "блок 8"), "unknown 9 блок 8"},
        {Settlement::Record(Personalised()),
         "record personalisation 04.11.22.33.44.55.66 unknown -1:-1 level 3 сектор 2: ключ "
         "\"A\"\nстрока"},
        {Settlement::Record(Working()), "record working 04.AA written 12:345 level -1 "},
        {Settlement::MarkRemoved("04.AA", {kRecordWorkingCard, kRecordUidCard}),
         "removed 04.AA working uid"},
    };
    return all;
}

class RegisterOutboxTest : public ::testing::Test {
  protected:
    TempFolder dir_;
    std::string Path() const { return dir_.File("outbox.jsonl"); }

    // Keeps every settlement in a fresh outbox, then leaves it as a program that ends would.
    void KeepAll(const std::string& registerName = "/srv/register.sqlite") {
        RegisterOutbox outbox(Path(), registerName);
        outbox.Load();
        for (const auto& [settlement, call] : Settlements()) {
            std::string problem;
            ASSERT_TRUE(outbox.Keep(settlement, problem)) << problem;
        }
        EXPECT_EQ(outbox.Pending(), Settlements().size());
    }
};

// What a run could not give the register, the next run gives it, in the same order and with
// every field; the register's refusal stops the replay where it is, and the rest waits.
TEST_F(RegisterOutboxTest, SurvivesARestartAndReplaysInOrder) {
    KeepAll();
    RegisterOutbox restarted(Path(), "/srv/register.sqlite");
    restarted.Load();
    EXPECT_EQ(restarted.Problem(), "");
    ASSERT_EQ(restarted.Pending(), Settlements().size());

    TakingRegister cards;
    cards.Taking = false;
    const RegisterDone refused = restarted.Replay(cards);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Reason(), TakingRegister::kRefusal) << "the register's own reason";
    EXPECT_EQ(restarted.Pending(), Settlements().size());

    cards.Taking = true;
    EXPECT_TRUE(restarted.Replay(cards));
    std::vector<std::string> expected;
    for (const auto& [settlement, call] : Settlements()) expected.push_back(call);
    EXPECT_EQ(cards.Taken, expected);
    EXPECT_EQ(restarted.Pending(), 0u);

    // Taken entries are gone from the file too.
    RegisterOutbox again(Path(), "/srv/register.sqlite");
    again.Load();
    EXPECT_EQ(again.Pending(), 0u);
    TakingRegister none;
    EXPECT_TRUE(again.Replay(none));
    EXPECT_TRUE(none.Taken.empty());
}

// An outbox that the program wrote before programs shared it: its entries are read unchanged and
// given to their registers in order, and lines that this program does not change stay as they
// were, byte for byte.
TEST_F(RegisterOutboxTest, ReadsTheEarlierFormat) {
    const std::string earlier = ReadText(OUTBOX_DATA "/outbox-earlier-format.jsonl");
    ASSERT_FALSE(earlier.empty());
    WriteText(Path(), earlier);
    const std::string otherLine =
        R"({"call":"confirm","id":101,"n":8,"register":"postgresql://tessel@db:5432/cards"})"
        "\n";
    ASSERT_NE(earlier.find(otherLine), std::string::npos);

    RegisterOutbox outbox(Path(), "/srv/register.sqlite");
    outbox.Load();
    EXPECT_EQ(outbox.Problem(), "");
    EXPECT_EQ(outbox.Pending(), Settlements().size());
    TakingRegister cards;
    EXPECT_TRUE(outbox.Replay(cards));
    std::vector<std::string> expected;
    for (const auto& [settlement, call] : Settlements()) expected.push_back(call);
    EXPECT_EQ(cards.Taken, expected);
    uint64_t number = 0;
    std::string problem;
    ASSERT_TRUE(outbox.Keep(Settlement::Confirm(5), problem, &number)) << problem;
    EXPECT_GT(number, 8u) << "above the numbers the file holds";
    EXPECT_NE(ReadText(Path()).find(otherLine), std::string::npos) << ReadText(Path());

    RegisterOutbox other(Path(), "postgresql://tessel@db:5432/cards");
    other.Load();
    ASSERT_EQ(other.Pending(), 1u);
    TakingRegister otherCards;
    EXPECT_TRUE(other.Replay(otherCards));
    EXPECT_EQ(otherCards.Taken, (std::vector<std::string>{"confirm 101"}));
}

// An entry that the register took after all is dropped; the others keep their order.
TEST_F(RegisterOutboxTest, DropsAnEntryTakenAfterAll) {
    RegisterOutbox outbox(Path(), "r");
    std::vector<uint64_t> numbers(3);
    std::string problem;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(outbox.Keep(Settlement::Confirm(i), problem, &numbers[i]));
    EXPECT_TRUE(outbox.Drop(numbers[1]));
    RegisterOutbox restarted(Path(), "r");
    restarted.Load();
    TakingRegister cards;
    EXPECT_TRUE(restarted.Replay(cards));
    EXPECT_EQ(cards.Taken, (std::vector<std::string>{"confirm 0", "confirm 2"}));
    // Numbers go on after a restart, so that a kept entry is never confused with a dropped one.
    uint64_t next = 0;
    ASSERT_TRUE(restarted.Keep(Settlement::Confirm(5), problem, &next));
    EXPECT_GT(next, numbers[2]);
}

// Another register's entries are neither given to this one nor lost.
TEST_F(RegisterOutboxTest, KeepsAnotherRegistersEntriesForIt) {
    KeepAll("postgresql://tessel@db:5432/cards");
    RegisterOutbox other(Path(), "/srv/register.sqlite");
    other.Load();
    EXPECT_EQ(other.Pending(), 0u);
    TakingRegister cards;
    EXPECT_TRUE(other.Replay(cards));
    std::string problem;
    ASSERT_TRUE(other.Keep(Settlement::Confirm(1), problem));
    EXPECT_TRUE(cards.Taken.empty());

    RegisterOutbox owner(Path(), "postgresql://tessel@db:5432/cards");
    owner.Load();
    EXPECT_EQ(owner.Pending(), Settlements().size());
}

// A file damaged by hand or cut short by a crash: the readable entries stay, the rest is named
// and kept aside, nothing crashes, and the outbox goes on working.
TEST_F(RegisterOutboxTest, DamagedFileKeepsItsReadableEntries) {
    struct Case {
        const char* What;
        std::function<std::string(const std::string&)> Damage;
        size_t Readable;
        const char* Line;  // the first damaged line
    };
    const Case cases[] = {
        {"cut in the middle of the last entry",
         [](const std::string& text) { return text.substr(0, text.size() - 9); },
         Settlements().size() - 1, "line 6"},
        {"garbage line in the middle",
         [](const std::string& text) {
             size_t third = text.find('\n', text.find('\n') + 1) + 1;
             return text.substr(0, third) + "\x01\xff not json {\n" + text.substr(third);
         },
         Settlements().size(), "line 3"},
        {"entry of an unknown call",
         [](const std::string& text) {
             return R"({"n":99,"register":"/srv/register.sqlite","call":"drop-table"})"
                    "\n" +
                    text;
         },
         Settlements().size(), "line 1"},
        {"entry without its id",
         [](const std::string& text) {
             return R"({"n":98,"register":"/srv/register.sqlite","call":"confirm"})"
                    "\n" +
                    text;
         },
         Settlements().size(), "line 1"},
        {"binary noise only", [](const std::string&) { return std::string(4096, '\0'); }, 0,
         "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove(Path());
        KeepAll();
        const std::string damaged = c.Damage(ReadText(Path()));
        WriteText(Path(), damaged);

        RegisterOutbox outbox(Path(), "/srv/register.sqlite");
        outbox.Load();
        EXPECT_EQ(outbox.Pending(), c.Readable);
        const std::string problem = outbox.Problem();
        EXPECT_NE(problem.find("the outbox " + Path() + " is damaged at " + c.Line),
                  std::string::npos)
            << problem;
        ASSERT_TRUE(std::filesystem::exists(Path() + ".damaged"));
        EXPECT_EQ(ReadText(Path() + ".damaged"), damaged);

        TakingRegister cards;
        EXPECT_TRUE(outbox.Replay(cards));
        EXPECT_EQ(cards.Taken.size(), c.Readable);
        std::string keepProblem;
        EXPECT_TRUE(outbox.Keep(Settlement::Confirm(1), keepProblem)) << keepProblem;
    }
}

// A file that cannot be written: Keep fails with the reason, and says so until it can again.
TEST_F(RegisterOutboxTest, UnwritableFileFailsWithTheReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    const std::string folder = dir_.File("locked");
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string path = folder + "/outbox.jsonl";
    RegisterOutbox outbox(path, "r");
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    std::string problem;
    EXPECT_FALSE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_NE(problem.find("cannot write the outbox " + path), std::string::npos) << problem;
    EXPECT_EQ(outbox.Problem(), problem);
    EXPECT_EQ(outbox.Pending(), 0u);

    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    EXPECT_TRUE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_EQ(outbox.Problem(), "");
}

// A path that is a folder is unwritable for root too.
TEST_F(RegisterOutboxTest, PathThatIsAFolderFailsWithTheReason) {
    ASSERT_TRUE(std::filesystem::create_directories(Path()));
    RegisterOutbox outbox(Path(), "r");
    outbox.Load();
    std::string problem;
    EXPECT_FALSE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_NE(problem.find("cannot write the outbox " + Path()), std::string::npos) << problem;
}

}  // namespace
}  // namespace tessel

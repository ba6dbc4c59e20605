#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "register/RegisterOutbox.h"

namespace tessel {
namespace {

// A register that takes or refuses the settlements, and remembers the ones it took in order.
class TakingRegister : public CardRegister {
  public:
    bool Taking = true;
    std::vector<std::string> Taken;

    static constexpr char kRefusal[] = "server closed the connection";
    RegisterDone EnsureOpen() override { return Answer(); }
    RegisterResult<std::optional<int>> HighestCode(int64_t) override { return Refused(); }
    RegisterResult<std::optional<int>> FreeCodeAfter(int64_t, int) override { return Refused(); }
    RegisterResult<std::optional<CodeHolder>> Holder(int64_t, int) override { return Refused(); }
    RegisterResult<Reservation> ReserveCode(const CardEntry&, std::optional<int64_t>) override {
        return Refused();
    }
    RegisterDone ConfirmCode(int64_t id) override { return Take("confirm " + std::to_string(id)); }
    RegisterDone FailCode(int64_t id, const std::string& holds) override {
        return Take("fail " + std::to_string(id) + " " + holds);
    }
    RegisterDone MarkUnknown(int64_t id, const std::string& holds) override {
        return Take("unknown " + std::to_string(id) + " " + holds);
    }
    RegisterResult<std::vector<OpenCode>> OpenCodes(const std::string&) override {
        return Refused();
    }
    RegisterDone Record(const CardEntry& e) override {
        return Take("record " + e.Kind + " " + e.Uid + " " + e.Outcome + " " +
                    std::to_string(e.Facility.value_or(-1)) + ":" +
                    std::to_string(e.Code.value_or(-1)) + " level " +
                    std::to_string(e.Level.value_or(-1)) + " " + e.CardHolds);
    }
    RegisterDone MarkRemoved(const std::string& uid,
                             const std::vector<std::string>& kinds) override {
        std::string text = "removed " + uid;
        for (const std::string& kind : kinds) text += " " + kind;
        return Take(text);
    }
    RegisterResult<std::vector<RegisterRow>> Rows(const RegisterFilter&) override {
        return Refused();
    }

  private:
    // The outbox makes none of these calls.
    static RegisterFailure Refused() { return {"not a call of the outbox"}; }
    RegisterDone Answer() const {
        if (!Taking) return RegisterFailure{kRefusal};
        return {};
    }
    RegisterDone Take(const std::string& call) {
        RegisterDone taken = Answer();
        if (taken) Taken.push_back(call);
        return taken;
    }
};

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
    QTemporaryDir dir_;
    std::string Path() const { return dir_.filePath("outbox.jsonl").toStdString(); }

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
        std::function<QByteArray(const QByteArray&)> Damage;
        size_t Readable;
        const char* Line;  // the first damaged line
    };
    const auto lines = [](const QByteArray& text) { return text.split('\n'); };
    const Case cases[] = {
        {"cut in the middle of the last entry",
         [](const QByteArray& text) { return text.left(text.size() - 9); },
         Settlements().size() - 1, "line 6"},
        {"garbage line in the middle",
         [lines](const QByteArray& text) {
             QList<QByteArray> parts = lines(text);
             parts.insert(2, "\x01\xff not json {");
             return parts.join('\n');
         },
         Settlements().size(), "line 3"},
        {"entry of an unknown call",
         [](const QByteArray& text) {
             return QByteArray(R"({"n":99,"register":"/srv/register.sqlite","call":"drop-table"})"
                               "\n") +
                    text;
         },
         Settlements().size(), "line 1"},
        {"entry without its id",
         [](const QByteArray& text) {
             return QByteArray(R"({"n":98,"register":"/srv/register.sqlite","call":"confirm"})"
                               "\n") +
                    text;
         },
         Settlements().size(), "line 1"},
        {"binary noise only", [](const QByteArray&) { return QByteArray(4096, '\0'); }, 0,
         "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(QString::fromStdString(Path()));
        KeepAll();
        QFile file(QString::fromStdString(Path()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray damaged = c.Damage(file.readAll());
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        RegisterOutbox outbox(Path(), "/srv/register.sqlite");
        outbox.Load();
        EXPECT_EQ(outbox.Pending(), c.Readable);
        const std::string problem = outbox.Problem();
        EXPECT_NE(problem.find("the outbox " + Path() + " is damaged at " + c.Line),
                  std::string::npos)
            << problem;
        QFile aside(QString::fromStdString(Path()) + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damaged);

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
    const QString folder = dir_.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string path = (folder + "/outbox.jsonl").toStdString();
    RegisterOutbox outbox(path, "r");
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0500), 0);
    std::string problem;
    EXPECT_FALSE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_NE(problem.find("cannot write the outbox " + path), std::string::npos) << problem;
    EXPECT_EQ(outbox.Problem(), problem);
    EXPECT_EQ(outbox.Pending(), 0u);

    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0700), 0);
    EXPECT_TRUE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_EQ(outbox.Problem(), "");
}

// A path that is a folder is unwritable for root too.
TEST_F(RegisterOutboxTest, PathThatIsAFolderFailsWithTheReason) {
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path())));
    RegisterOutbox outbox(Path(), "r");
    outbox.Load();
    std::string problem;
    EXPECT_FALSE(outbox.Keep(Settlement::Confirm(1), problem));
    EXPECT_NE(problem.find("cannot write the outbox " + Path()), std::string::npos) << problem;
}

}  // namespace
}  // namespace tessel

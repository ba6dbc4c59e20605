// The register's own thread against a real SQLite file: calls bounded while another connection
// holds the file's write lock, the operator's cancel, and another workstation's change reported
// on the window's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "desk/RegisterWorker.h"
#include "register/SqlCardRegister.h"
#include "register/SqliteConnection.h"
#include "tests/desk/LoopWindowThread.h"

namespace tessel {
namespace {

using Steady = std::chrono::steady_clock;

constexpr int kAnswerWithinMs = 1000;
// Beyond the bound, for a loaded machine; still well below SQLite's own busy wait of 4 s.
constexpr int kEndsWithinMs = 3000;

int64_t MsSince(Steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

CardEntry WorkingCard(int code) {
    CardEntry entry;
    entry.Kind = kRecordWorkingCard;
    entry.Uid = "04.22.33.44.55.66." + std::to_string(10 + code);
    entry.Facility = 12;
    entry.Code = code;
    return entry;
}

class RegisterWorkerTest : public ::testing::Test {
  protected:
    RegisterWorkerTest() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("tessel-register-worker-" + std::string(test->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        location_.SqliteFile = (dir_ / "register.sqlite").string();
        look_ = std::make_unique<SqlCardRegister>(location_, RegisterIdentity{"look", "anna"});
        EXPECT_TRUE(look_->EnsureOpen()) << look_->EnsureOpen().Reason();
        worker_ = std::make_unique<RegisterWorker>(
            window_,
            [location = location_] {
                return std::make_unique<SqlCardRegister>(location,
                                                         RegisterIdentity{"desk", "anna"});
            },
            (dir_ / "outbox.jsonl").string(), kAnswerWithinMs);
    }
    ~RegisterWorkerTest() override {
        window_.Run([this] { worker_->ForgetCallers(); });
        worker_.reset();
        look_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Another program's connection holding the file's write lock.
    std::unique_ptr<SqliteConnection> Lock() {
        std::string problem;
        auto holder = SqliteConnection::Open(location_.SqliteFile, 0, problem);
        EXPECT_TRUE(holder) << problem;
        if (holder) EXPECT_TRUE(holder->Execute("BEGIN EXCLUSIVE")) << holder->Message();
        return holder;
    }
    // Until the worker's thread is back: a call left behind has come back.
    bool Answering() {
        const auto start = Steady::now();
        while (MsSince(start) < 10000) {
            if (worker_->EnsureOpen()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::filesystem::path dir_;
    RegisterLocation location_;
    test::LoopWindowThread window_;
    std::unique_ptr<SqlCardRegister> look_;
    std::unique_ptr<RegisterWorker> worker_;
};

// A reservation that the locked file does not take in time fails with the bound's reason within
// the bound, the next call fails at once behind it, the state shows the register unavailable,
// and the reservation that ran after its caller had gone is released.
TEST_F(RegisterWorkerTest, CallOnLockedRegisterEndsWithinTheBound) {
    ASSERT_TRUE(Answering());
    std::atomic<int> stateChanges{0};
    window_.Run([&] { worker_->WhenStateChanged([&] { ++stateChanges; }); });
    auto holder = Lock();
    ASSERT_TRUE(holder);

    const auto start = Steady::now();
    const auto reserved = worker_->ReserveCode(WorkingCard(7));
    const int64_t took = MsSince(start);
    ASSERT_FALSE(reserved);
    EXPECT_EQ(reserved.Reason(), "the register did not answer within 1 s");
    EXPECT_GE(took, kAnswerWithinMs - 50);
    EXPECT_LT(took, kEndsWithinMs);

    const auto behind = Steady::now();
    const auto next = worker_->HighestCode(12);
    EXPECT_LT(MsSince(behind), 200);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.Reason(), "the register did not answer within 1 s");

    const RegisterState state = worker_->State();
    EXPECT_FALSE(state.Available);
    EXPECT_TRUE(state.Since.has_value());
    EXPECT_EQ(state.Problem, "the register did not answer within 1 s");
    EXPECT_EQ(state.Name, location_.Describe());
    EXPECT_TRUE(window_.WaitFor([&] { return stateChanges > 0; }));

    holder->Rollback();
    holder.reset();
    ASSERT_TRUE(Answering());
    const auto holderOfSeven = look_->Holder(12, 7);
    ASSERT_TRUE(holderOfSeven) << holderOfSeven.Reason();
    EXPECT_FALSE(holderOfSeven.Value().has_value());
    EXPECT_TRUE(worker_->State().Available);
}

// Work posted from the window's thread that the locked file holds too long ends unanswered
// there, and the register counts as unavailable.
TEST_F(RegisterWorkerTest, PostedWorkOnLockedRegisterEndsUnanswered) {
    ASSERT_TRUE(Answering());
    auto holder = Lock();
    ASSERT_TRUE(holder);
    std::atomic<bool> ended{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> onWindow{false};
    window_.Run([&] {
        worker_->Post<bool>([](CardRegister& cards) { return bool(cards.Record(WorkingCard(3))); },
                            [&](std::optional<bool> done) {
                                answered = done.has_value();
                                onWindow = window_.OnWindowThread();
                                ended = true;
                            });
    });
    window_.Advance(kAnswerWithinMs - 1);
    EXPECT_FALSE(ended);
    window_.Advance(1);
    ASSERT_TRUE(window_.WaitFor([&] { return ended.load(); }));
    EXPECT_FALSE(answered);
    EXPECT_TRUE(onWindow);
    EXPECT_EQ(worker_->State().Problem, "the register did not answer within 1 s");
    holder->Rollback();
}

// Cancel ends a call under way at once, and every call after it until the calls resume; the
// window hears that an operation waits, and when it no longer does.
TEST_F(RegisterWorkerTest, CancelEndsTheWaitAtOnce) {
    ASSERT_TRUE(Answering());
    std::vector<bool> waits;
    window_.Run([&] { worker_->WhenWaiting([&](bool waiting) { waits.push_back(waiting); }); });
    auto holder = Lock();
    ASSERT_TRUE(holder);

    auto reserved = std::async(std::launch::async, [&] {
        const auto start = Steady::now();
        auto result = worker_->ReserveCode(WorkingCard(8));
        return std::make_pair(std::move(result), MsSince(start));
    });
    ASSERT_TRUE(window_.WaitFor([&] { return !waits.empty(); }));
    worker_->CancelWaits();
    const auto [result, took] = reserved.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Reason(), "cancelled by the operator");
    EXPECT_LT(took, kAnswerWithinMs);
    EXPECT_TRUE(window_.WaitFor([&] { return waits == std::vector<bool>{true, false}; }));

    const auto after = worker_->HighestCode(12);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.Reason(), "cancelled by the operator");
    // A cancel says nothing of the register.
    EXPECT_TRUE(worker_->State().Available);

    holder->Rollback();
    holder.reset();
    worker_->ResumeCalls();
    ASSERT_TRUE(Answering());
    const auto holderOfEight = look_->Holder(12, 8);
    ASSERT_TRUE(holderOfEight) << holderOfEight.Reason();
    EXPECT_FALSE(holderOfEight.Value().has_value());
}

// Another workstation's record reaches the window's thread as a change, without any call here.
TEST_F(RegisterWorkerTest, ChangeByAnotherConnectionIsReportedOnTheWindowThread) {
    ASSERT_TRUE(Answering());
    std::atomic<int> changes{0};
    std::atomic<bool> offWindow{false};
    window_.Run([&] {
        worker_->WhenChanged([&] {
            if (!window_.OnWindowThread()) offWindow = true;
            ++changes;
        });
    });
    SqlCardRegister other(location_, RegisterIdentity{"other", "boris"});
    const RegisterDone recorded = other.Record(WorkingCard(5));
    ASSERT_TRUE(recorded) << recorded.Reason();
    EXPECT_TRUE(window_.WaitFor([&] { return changes.load() > 0; }, 5000));
    EXPECT_FALSE(offWindow);
}

}  // namespace
}  // namespace tessel

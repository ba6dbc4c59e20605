#include <QElapsedTimer>
#include <QString>

#include "tests/register/RegisterFixture.h"

namespace tessel::test {
namespace {

// Another program's transaction holds the register: the call ends within the engine's wait
// (SQLite's busy timeout, PostgreSQL's lock timeout) with the engine's reason, and the next
// call after the lock is gone is taken.
TEST_P(RegisterTest, LockHeldElsewhereEndsTheCallWithItsReason) {
    struct Engine {
        std::vector<QString> Lock;
        const char* Reason;
        qint64 WaitMs;
    };
    const Engine sqlite{{"BEGIN EXCLUSIVE"}, "locked", 4000};
    const Engine postgresql{
        {"BEGIN", "LOCK TABLE card_operations IN ACCESS EXCLUSIVE MODE"}, "lock timeout", 3000};
    const Engine& engine = GetParam() ? postgresql : sqlite;
    constexpr qint64 kMarginMs = 3000;

    ASSERT_TRUE(cards->EnsureOpen()) << cards->Problem();
    RawConnection other(location);
    for (const QString& statement : engine.Lock)
        ASSERT_TRUE(other.Exec(statement)) << other.Problem;

    QElapsedTimer clock;
    clock.start();
    const auto refused = cards->ReserveCode(Working("04.01", 12, 1));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(refused.Result, Status::Unavailable);
    EXPECT_NE(cards->Problem().find(engine.Reason), std::string::npos) << cards->Problem();
    EXPECT_LT(elapsed, engine.WaitMs + kMarginMs);

    ASSERT_TRUE(other.Exec("ROLLBACK")) << other.Problem;
    EXPECT_EQ(cards->ReserveCode(Working("04.01", 12, 1)).Result, Status::Reserved)
        << cards->Problem();
}

// The server fails between a reservation and its confirmation: the confirmation fails at once
// with a reason; once the server is back, the next call opens a new connection and the
// confirmation, replayed, is taken.
TEST(RegisterPostgresql, ServerCrashBetweenReservationAndConfirmation) {
    if (!PostgresqlUrl() && !PostgresqlRequired()) GTEST_SKIP() << "no PostgreSQL server";
    OwnServer server;
    ASSERT_TRUE(server.Location()) << server.Problem;
    SqlCardRegister cards(*server.Location(), {"desk", "anna"});
    const auto reservation = cards.ReserveCode(Working("04.01", 12, 345));
    ASSERT_EQ(reservation.Result, Status::Reserved) << cards.Problem();

    ASSERT_TRUE(server.Crash()) << server.Problem;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(cards.ConfirmCode(reservation.Id));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(cards.Problem().empty());

    ASSERT_TRUE(server.Resume()) << server.Problem;
    ASSERT_TRUE(cards.ConfirmCode(reservation.Id)) << cards.Problem();
    const auto holder = cards.Holder(12, 345);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Held, CodeHolder::State::Written);
    EXPECT_EQ(holder->Uid, "04.01");
}

}  // namespace
}  // namespace tessel::test

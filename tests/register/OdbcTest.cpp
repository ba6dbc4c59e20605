#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/register/RegisterFixture.h"

namespace tessel::test {
namespace {

constexpr char kDrivers[] = "/usr/lib/x86_64-linux-gnu/odbc/";

// The two drivers by name, from a driver list of the test's own; psqlODBC writes no log. One
// list for the whole run: the driver manager keeps the folder it read first.
class OdbcDrivers {
  public:
    OdbcDrivers() {
        static QTemporaryDir dir;
        static const bool written = [] {
            QFile list(dir.filePath("odbcinst.ini"));
            if (!list.open(QIODevice::WriteOnly)) return false;
            list.write(QByteArray("[SQLite3]\nDriver=") + kDrivers + "libsqlite3odbc.so\n\n" +
                       "[PostgreSQL Unicode]\nDriver=" + kDrivers +
                       "psqlodbcw.so\nCommLog=0\nDebug=0\n");
            list.close();
            QFile(dir.filePath("odbc.ini")).open(QIODevice::WriteOnly);
            setenv("ODBCSYSINI", dir.path().toLocal8Bit().constData(), 1);
            setenv("ODBCINI", dir.filePath("odbc.ini").toLocal8Bit().constData(), 1);
            return true;
        }();
        EXPECT_TRUE(written);
    }
};

// The register's ODBC form of a SQLite file or PostgreSQL database.
RegisterLocation ThroughOdbc(const RegisterLocation& native) {
    RegisterLocation odbc;
    odbc.Kind = RegisterLocation::Engine::Odbc;
    if (native.Kind == RegisterLocation::Engine::Sqlite) {
        odbc.OdbcConnectionString =
            "Driver=SQLite3;Database=" + native.SqliteFile + ";Timeout=4000";
    } else {
        odbc.OdbcConnectionString = "Driver={PostgreSQL Unicode};Servername=" + native.Host +
                                    ";Port=" + std::to_string(native.Port) +
                                    ";Database=" + native.Database + ";Username=" + native.User;
    }
    return odbc;
}

// The register's calls through ODBC, on SQLite and on PostgreSQL.
class OdbcRegister : public ::testing::TestWithParam<bool> {
  protected:
    OdbcDrivers drivers;
    ScratchRegister scratch{GetParam()};
    RegisterLocation native;
    RegisterLocation location;

    void SetUp() override {
        std::string problem;
        const auto created = scratch.Create(problem);
        if (!created) {
            if (GetParam() && !PostgresqlRequired())
                GTEST_SKIP() << "no PostgreSQL server (run scripts/test.sh): " << problem;
            FAIL() << problem;
        }
        native = *created;
        location = ThroughOdbc(native);
    }
};

// Codes are reserved, confirmed, refused twice, and read back, also by the native backend of
// the same engine: the register wrote the engine's own schema in the engine's own SQL.
TEST_P(OdbcRegister, IssuesCodesInTheEnginesOwnRegister) {
    {
        SqlCardRegister cards(location, {"desk-1", "anna"});
        ASSERT_TRUE(Done(cards.EnsureOpen()));
        const auto first = Read(cards.ReserveCode(Working("04.01", 12, 100)));
        ASSERT_EQ(first.Result, Status::Reserved);
        ASSERT_TRUE(Done(cards.ConfirmCode(first.Id)));
        EXPECT_EQ(Read(cards.ReserveCode(Working("04.02", 12, 100))).Result, Status::Held);
        const auto failed = Read(cards.ReserveCode(Working("04.02", 12, 101)));
        ASSERT_EQ(failed.Result, Status::Reserved);
        ASSERT_TRUE(Done(cards.FailCode(failed.Id, "block 8 unknown")));
        const auto rows = Read(cards.Rows({}));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].Entry.Uid, "04.02");  // newest first
        EXPECT_EQ(rows[1].DatabaseUser, GetParam() ? native.User : "");
    }
    SqlCardRegister again(native, {"desk-2", "boris"});
    const auto holder = Read(again.Holder(12, 100));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Held, CodeHolder::State::Written);
    EXPECT_EQ(holder->Uid, "04.01");
    EXPECT_EQ(Read(again.ReserveCode(Working("04.03", 12, 101))).Result, Status::Reserved);
}

// Without notices, the watch polls the change counter: every change by another connection,
// through ODBC or the native backend, is reported.
TEST_P(OdbcRegister, ChangesOfOtherConnectionsAreSeenByPolling) {
    SqlCardRegister cards(location, {"desk-1", "anna"});
    int reported = 0;
    cards.WatchChanges([&] { ++reported; });
    ASSERT_TRUE(Done(cards.EnsureOpen()));
    ASSERT_EQ(cards.WatchSocket(), -1);
    SqlCardRegister throughOdbc(location, {"desk-2", "boris"});
    SqlCardRegister throughNative(native, {"desk-3", "carl"});

    int code = 200;
    for (SqlCardRegister* other : {&throughOdbc, &throughNative}) {
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "native " << (other == &throughNative) << " confirm " << confirm);
            cards.CheckChanges();
            reported = 0;
            const auto reserved =
                Read(other->ReserveCode(Working("04." + std::to_string(code), 12, code)));
            ASSERT_EQ(reserved.Result, Status::Reserved);
            if (confirm) {
                cards.CheckChanges();
                reported = 0;
                ASSERT_TRUE(Done(other->ConfirmCode(reserved.Id)));
            }
            EXPECT_TRUE(WatchFor(
                cards, [&] { return reported > 0; }, 2000));
            ++code;
        }
    }
    reported = 0;
    WatchFor(
        cards, [] { return false; }, 1200);
    EXPECT_EQ(reported, 0) << "nothing changed, nothing reported";
}

INSTANTIATE_TEST_SUITE_P(Engines, OdbcRegister, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgresql" : "Sqlite"; });

// A server that dies under the register fails the call in time, with the driver's reason, and
// the register connects again once the server is back.
TEST(OdbcRegisterPostgresql, LostServerIsAFailureWithTheDriversReason) {
    if (!PostgresqlUrl() && !PostgresqlRequired()) GTEST_SKIP() << "no PostgreSQL server";
    OdbcDrivers drivers;
    OwnServer server;
    ASSERT_TRUE(server.Location()) << server.Problem;
    SqlCardRegister cards(ThroughOdbc(*server.Location()), {"desk", "anna"});
    const auto reservation = Read(cards.ReserveCode(Working("04.01", 12, 345)));
    ASSERT_EQ(reservation.Result, Status::Reserved);

    ASSERT_TRUE(server.Crash()) << server.Problem;
    QElapsedTimer clock;
    clock.start();
    const RegisterDone lost = cards.ConfirmCode(reservation.Id);
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_FALSE(lost);
    EXPECT_NE(lost.Reason(), "");
    EXPECT_EQ(lost.Reason().find("gave no reason"), std::string::npos) << lost.Reason();

    ASSERT_TRUE(server.Resume()) << server.Problem;
    ASSERT_TRUE(Done(cards.ConfirmCode(reservation.Id)));
    const auto holder = Read(cards.Holder(12, 345));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->Held, CodeHolder::State::Written);
}

// A driver that cannot connect is a refusal in the driver manager's words, without the password.
TEST(OdbcRegisterSqlite, UnknownDriverIsRefusedWithoutThePassword) {
    OdbcDrivers drivers;
    RegisterLocation missingDriver;
    missingDriver.Kind = RegisterLocation::Engine::Odbc;
    missingDriver.OdbcConnectionString = "Driver=NoSuchDriver;PWD=secret";
    SqlCardRegister cards(missingDriver, {"desk", "anna"});
    const RegisterDone refused = cards.EnsureOpen();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.Reason().find("NoSuchDriver"), std::string::npos) << refused.Reason();
    EXPECT_EQ(refused.Reason().find("secret"), std::string::npos) << refused.Reason();
}

TEST(RegisterLocationOdbc, ParsesTheConnectionStringAndNeverShowsItsPassword) {
    struct Case {
        const char* Entry;
        const char* Described;  // null: refused
    } cases[] = {
        {"odbc:DSN=register", "odbc:DSN=register"},
        {"odbc:Driver={PostgreSQL Unicode};Servername=db;UID=anna;PWD=s3cret;Database=r",
         "odbc:Driver={PostgreSQL Unicode};Servername=db;UID=anna;PWD=***;Database=r"},
        {"odbc:DSN=r;pwd={a;b}}c};UID=x", "odbc:DSN=r;pwd=***;UID=x"},
        {"odbc:DSN=r; Password =x", "odbc:DSN=r; Password =***"},
        {"odbc:", nullptr},
        {"odbc:register", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        std::string problem;
        const auto location = ParseRegisterDatabase(c.Entry, "", problem);
        if (!c.Described) {
            EXPECT_FALSE(location);
            EXPECT_NE(problem, "");
            continue;
        }
        ASSERT_TRUE(location) << problem;
        EXPECT_EQ(location->Kind, RegisterLocation::Engine::Odbc);
        EXPECT_EQ(location->Describe(), c.Described);
    }
}

}  // namespace
}  // namespace tessel::test

// The register's cost per issued card as it fills: the next code looked up, the holder asked
// for, the code reserved and confirmed, with 1 to 100,000 cards already recorded. SQLite in a
// scratch file; PostgreSQL too when TESSEL_TEST_POSTGRESQL names a server, in a database made
// for each size and dropped afterwards.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <string>

#include "register/SqlCardRegister.h"
#include "tests/register/RegisterServer.h"

namespace {

using namespace tessel;

// Cards already recorded go into facilities of this many codes each, from facility 1000 on;
// the benchmark goes on issuing in the last of them.
constexpr int kCodesPerFacility = 40000;
constexpr int64_t kFirstFacility = 1000;

// Rows as the register writes them for written working cards, in one statement; PostgreSQL then
// vacuums, as a database that has lived with them would have been.
bool Fill(const RegisterLocation& location, int count, std::string& problem) {
    if (count == 0) return true;
    const bool postgresql = location.Kind == RegisterLocation::Engine::Postgresql;
    const QString columns =
        "INSERT INTO card_operations (kind, uid, facility, code, cell, mode, recorded_at, "
        "workstation, user_name, outcome, live, card_holds) ";
    const QString values =
        QString(
            "SELECT 'working', %1, %2 + i / %3, i % %3, 0, 0, "
            "'2026-01-01T00:00:00.000Z', 'fill', 'fill', 'written', 1, '' ")
            .arg(postgresql ? QString("'F0.' || lpad(upper(to_hex(i)), 8, '0')")
                            : QString("printf('F0.%08X', i)"),
                 QString::number(kFirstFacility), QString::number(kCodesPerFacility));
    test::RawConnection raw(location);
    const bool filled =
        postgresql
            ? raw.Exec(columns + values +
                       QString("FROM generate_series(0, %1) AS i").arg(count - 1)) &&
                  raw.Exec("VACUUM ANALYZE card_operations")
            : raw.Exec(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i + 1 < %1) ")
                           .arg(count) +
                       columns + values + "FROM n");
    problem = raw.Problem;
    return filled;
}

void IssueCards(benchmark::State& state, bool postgresql) {
    const int recorded = static_cast<int>(state.range(0));
    test::ScratchRegister scratch(postgresql);
    std::string problem;
    const auto created = scratch.Create(problem);
    if (!created) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const RegisterLocation location = *created;
    {
        SqlCardRegister cards(location, {"bench", "bench"});
        if (!cards.EnsureOpen() || !Fill(location, recorded, problem)) {
            state.SkipWithError((cards.Problem() + problem).c_str());
            return;
        }
    }

    SqlCardRegister cards(location, {"bench", "bench"});
    const int64_t facility =
        kFirstFacility + (recorded > 0 ? (recorded - 1) / kCodesPerFacility : 0);
    int issued = 0;
    for (auto _ : state) {
        CardEntry entry;
        entry.Kind = kRecordWorkingCard;
        entry.Uid = "B0." + std::to_string(issued++);
        entry.Facility = facility;
        entry.Code = cards.HighestCode(facility).value_or(-1) + 1;
        const bool free = !cards.Holder(facility, *entry.Code);
        const auto reservation = cards.ReserveCode(entry);
        if (!free || reservation.Result != CardRegister::Reservation::Status::Reserved ||
            !cards.ConfirmCode(reservation.Id)) {
            state.SkipWithError(("card not issued: " + cards.Problem()).c_str());
            break;
        }
    }
    state.counters["recorded"] = recorded;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto sizes = [](benchmark::internal::Benchmark* b) {
        for (int recorded : {1, 1000, 10000, 100000}) b->Arg(recorded);
        b->Unit(benchmark::kMillisecond)->MinTime(2.0);
    };
    benchmark::RegisterBenchmark("IssueCard/SQLite", IssueCards, false)->Apply(sizes);
    if (test::PostgresqlUrl())
        benchmark::RegisterBenchmark("IssueCard/PostgreSQL", IssueCards, true)->Apply(sizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

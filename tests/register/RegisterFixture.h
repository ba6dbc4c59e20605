#pragma once

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "register/SqlCardRegister.h"
#include "tests/register/RegisterServer.h"
#include "tests/support/RegisterChecks.h"

namespace tessel::test {

using Status = CardRegister::Reservation::Status;

inline CardEntry Working(const std::string& uid, int64_t facility, int code) {
    CardEntry entry;
    entry.Kind = kRecordWorkingCard;
    entry.Uid = uid;
    entry.Facility = facility;
    entry.Code = code;
    entry.Cell = 3;
    entry.Mode = 0;
    return entry;
}

inline CardEntry Other(const std::string& kind, const std::string& uid,
                       const std::string& outcome = kOutcomeWritten) {
    CardEntry entry;
    entry.Kind = kind;
    entry.Uid = uid;
    entry.Outcome = outcome;
    return entry;
}

// Looks for the register's changes as the register's thread does, in its own wait on the
// watch's socket and at every poll, until `done` or the time is up; whether `done` came.
inline bool WatchFor(SqlCardRegister& cards, const std::function<bool()>& done, int withinMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pollfd wait{cards.WatchSocket(), POLLIN, 0};
        poll(&wait, wait.fd < 0 ? 0 : 1, SqlCardRegister::kWatchPollMs / 10);
        if (wait.fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cards.CheckChanges();
    }
}

// Each case runs against SQLite and against the PostgreSQL server.
class RegisterTest : public ::testing::TestWithParam<bool> {
  protected:
    ScratchRegister scratch{GetParam()};
    RegisterLocation location;
    std::unique_ptr<SqlCardRegister> cards;

    void SetUp() override {
        std::string problem;
        const auto created = scratch.Create(problem);
        if (!created) {
            if (GetParam() && !PostgresqlRequired())
                GTEST_SKIP() << "no PostgreSQL server (run scripts/test.sh): " << problem;
            FAIL() << problem;
        }
        location = *created;
        Restart();
    }
    void TearDown() override { cards.reset(); }

    // As a new start of the program does.
    void Restart(const std::string& workstation = "desk-1") {
        cards.reset();
        cards = std::make_unique<SqlCardRegister>(location, RegisterIdentity{workstation, "anna"});
    }

    int64_t Issue(const std::string& uid, int64_t facility, int code) {
        const auto reservation = Read(cards->ReserveCode(Working(uid, facility, code)));
        EXPECT_EQ(reservation.Result, Status::Reserved);
        EXPECT_TRUE(Done(cards->ConfirmCode(reservation.Id)));
        return reservation.Id;
    }

    std::optional<RegisterRow> Row(int64_t id) {
        for (RegisterRow& row : Read(cards->Rows({})))
            if (row.Id == id) return row;
        return std::nullopt;
    }
};

}  // namespace tessel::test

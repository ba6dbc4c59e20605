#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "register/SqlConnection.h"

namespace tessel {

// The PostgreSQL channel that every writing transaction of the register notifies.
inline constexpr char kRegisterChannel[] = "tessel_register";

// Tells the thread that owns a register's connection that another connection (another program
// or workstation) committed a change: PostgreSQL's notices on the channel, or else the
// connection's change counter (SQLite's data version), compared at every look. Commits made on
// the watched connection itself are not reported: the owner knows them already. The owner looks
// in its own wait: when the connection's notice socket is readable, and every kPollMs.
class RegisterChangeWatch {
  public:
    static constexpr int kPollMs = 500;

    explicit RegisterChangeWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
    RegisterChangeWatch(const RegisterChangeWatch&) = delete;
    RegisterChangeWatch& operator=(const RegisterChangeWatch&) = delete;

    // After every opening of the connection: listens on it again (a new connection knows no
    // LISTEN of the old one), or takes its change counter.
    bool Attach(SqlConnection& db, std::string& problem);
    // Whether another connection committed since the last look.
    bool Moved(SqlConnection& db);
    // A lost connection is opened again at most this often.
    bool ReopenDue();
    void Changed() { changed_(); }

  private:
    std::function<void()> changed_;
    std::optional<std::chrono::steady_clock::time_point> lastReopen_;
    std::optional<int64_t> counter_;
};

}  // namespace tessel

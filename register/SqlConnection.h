#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tessel {

// A value bound to a statement or read from a row: null, a whole number or text (UTF-8).
using SqlValue = std::variant<std::monostate, int64_t, std::string>;
using SqlValues = std::vector<SqlValue>;

// A statement prepared once on its connection and kept there; its placeholders are `?`. One
// run at a time: running it again, or Reset, ends the rows of the last run.
class SqlStatement {
  public:
    virtual ~SqlStatement() = default;
    // Binds the values in order and runs the statement; false with the connection's Message()
    // when it failed.
    virtual bool Run(const SqlValues& values) = 0;
    // Moves to the next row of the run; false at the end, and when reading failed (Failed()).
    virtual bool Next() = 0;
    // Whether reading the rows failed; the reason is the connection's Message().
    virtual bool Failed() const = 0;
    // The current row's columns, from 0.
    virtual bool IsNull(int column) const = 0;
    virtual int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    // Ends the run: a reader holds no snapshot, a statement that is a transaction of its own no
    // lock, past its call.
    virtual void Reset() = 0;
};

// Notices from other connections on a channel (PostgreSQL's LISTEN/NOTIFY), read without a
// blocking call: the owner waits on Socket() in its own wait, then calls Take.
class SqlNotices {
  public:
    virtual ~SqlNotices() = default;
    virtual bool Listen(const std::string& channel) = 0;
    // Readable when a notice may have come; -1 when the connection has none.
    virtual int Socket() const = 0;
    // Reads what came: true when another connection notified the channel. A connection found
    // lost meanwhile shows in Lost().
    virtual bool Take(const std::string& channel) = 0;
};

// One connection to the register's engine, used by one thread at a time. Every failing call
// leaves the engine's message in Message().
class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // The statement, prepared on first use and kept until the connection closes; null when
    // preparing failed.
    virtual SqlStatement* Prepared(const std::string& statement) = 0;
    // Runs statements that bind nothing and whose rows do not matter (schema, pragmas).
    virtual bool Execute(const std::string& statements) = 0;
    // A writing transaction: it takes the engine's write lock at once where the engine has one.
    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    virtual void Rollback() = 0;
    virtual std::string Message() const = 0;
    // Whether the connection is known to be gone: every statement on it fails, and a new one
    // is needed. Asks nobody: a server that closed it may show that only at the next exchange.
    virtual bool Lost() = 0;
    // Null when the engine tells nobody of commits; the watch then polls ChangeCounter.
    virtual SqlNotices* Notices() { return nullptr; }
    // A number that moves whenever another connection commits a change; false when it cannot
    // be read.
    virtual bool ChangeCounter(int64_t& counter) = 0;
};

}  // namespace tessel

#pragma once

#include <map>
#include <memory>
#include <string>

#include "register/SqlConnection.h"

struct sqlite3;

namespace tessel {

// A SQLite file through SQLite's C API: WAL, a busy timeout for writers, statements kept
// prepared, and the file's data version as the change counter.
class SqliteConnection : public SqlConnection {
  public:
    // Null with the problem when the file cannot be opened.
    static std::unique_ptr<SqliteConnection> Open(const std::string& path, int busyMs,
                                                  std::string& problem);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    SqlStatement* Prepared(const std::string& statement) override;
    bool Execute(const std::string& statements) override;
    bool Begin() override;
    bool Commit() override;
    void Rollback() override;
    std::string Message() const override { return message_; }
    bool Lost() override { return false; }
    bool ChangeCounter(int64_t& counter) override;

    // Keeps the engine's message of the last failure.
    void Failed();

  private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    std::string message_;
    std::map<std::string, std::unique_ptr<SqlStatement>> prepared_;
};

}  // namespace tessel

#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "register/SqlConnection.h"

struct pg_conn;
struct pg_result;

namespace tessel {

// A PostgreSQL server through libpq. Every exchange with the server is bounded by the
// connection's own wait (answerWithinMs), also when the server or the network stops answering;
// after such a wait the connection counts as lost.
class PostgresqlConnection : public SqlConnection, public SqlNotices {
  public:
    // libpq's connection keywords and values; null with the problem when it cannot connect.
    static std::unique_ptr<PostgresqlConnection> Open(
        const std::vector<std::pair<std::string, std::string>>& settings, int answerWithinMs,
        std::string& problem);
    ~PostgresqlConnection() override;
    PostgresqlConnection(const PostgresqlConnection&) = delete;
    PostgresqlConnection& operator=(const PostgresqlConnection&) = delete;

    SqlStatement* Prepared(const std::string& statement) override;
    bool Execute(const std::string& statements) override;
    bool Begin() override { return Execute("BEGIN"); }
    bool Commit() override { return Execute("COMMIT"); }
    void Rollback() override;
    std::string Message() const override { return message_; }
    bool Lost() override;
    SqlNotices* Notices() override { return this; }
    bool ChangeCounter(int64_t&) override { return false; }

    bool Listen(const std::string& channel) override;
    int Socket() const override;
    bool Take(const std::string& channel) override;

    // The answer to the query just sent, waited for at most answerWithinMs; null with the
    // message when it failed. The caller clears it.
    pg_result* Answer(bool sent);

  private:
    PostgresqlConnection(pg_conn* connection, int answerWithinMs)
        : connection_(connection), answerWithinMs_(answerWithinMs) {}
    // Reads what the server sent until the answer is complete, at most until the deadline.
    bool AwaitAnswer();
    void Fail(const std::string& why);

    pg_conn* connection_;
    const int answerWithinMs_;
    bool lost_ = false;
    std::string message_;
    std::map<std::string, std::unique_ptr<SqlStatement>> prepared_;
    int named_ = 0;  // statements prepared so far, for their names
};

}  // namespace tessel

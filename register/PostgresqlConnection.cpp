#include "register/PostgresqlConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>

namespace tessel {

namespace {

// `?` placeholders as PostgreSQL's $1, $2 ..., outside quoted text.
std::string Numbered(const std::string& statement) {
    std::string numbered;
    bool quoted = false;
    int placeholder = 0;
    for (const char c : statement) {
        if (c == '\'') quoted = !quoted;
        if (c == '?' && !quoted) {
            numbered += "$" + std::to_string(++placeholder);
        } else {
            numbered += c;
        }
    }
    return numbered;
}

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

class PostgresqlStatement : public SqlStatement {
  public:
    PostgresqlStatement(PostgresqlConnection& connection, pg_conn* handle, std::string name)
        : connection_(connection), handle_(handle), name_(std::move(name)) {}
    ~PostgresqlStatement() override { Reset(); }
    PostgresqlStatement(const PostgresqlStatement&) = delete;
    PostgresqlStatement& operator=(const PostgresqlStatement&) = delete;

    bool Run(const SqlValues& values) override {
        Reset();
        std::vector<std::string> texts(values.size());
        std::vector<const char*> pointers(values.size(), nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            if (const auto* number = std::get_if<int64_t>(&values[i])) {
                texts[i] = std::to_string(*number);
                pointers[i] = texts[i].c_str();
            } else if (const auto* text = std::get_if<std::string>(&values[i])) {
                pointers[i] = text->c_str();
            }
        }
        const bool sent =
            PQsendQueryPrepared(handle_, name_.c_str(), static_cast<int>(values.size()),
                                pointers.data(), nullptr, nullptr, 0) == 1;
        result_ = connection_.Answer(sent);
        row_ = -1;
        return result_ != nullptr;
    }
    bool Next() override { return result_ && ++row_ < PQntuples(result_); }
    bool Failed() const override { return false; }  // the rows came whole with the answer
    bool IsNull(int column) const override { return PQgetisnull(result_, row_, column) == 1; }
    int64_t Int(int column) const override {
        const char* text = PQgetvalue(result_, row_, column);
        if (text[0] == 't') return 1;  // a boolean
        return std::strtoll(text, nullptr, 10);
    }
    std::string Text(int column) const override {
        return {PQgetvalue(result_, row_, column),
                static_cast<size_t>(PQgetlength(result_, row_, column))};
    }
    void Reset() override {
        PQclear(result_);
        result_ = nullptr;
    }

  private:
    PostgresqlConnection& connection_;
    pg_conn* handle_;
    std::string name_;
    pg_result* result_ = nullptr;
    int row_ = -1;
};

}  // namespace

std::unique_ptr<PostgresqlConnection> PostgresqlConnection::Open(
    const std::vector<std::pair<std::string, std::string>>& settings, int answerWithinMs,
    std::string& problem) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : settings) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    pg_conn* connection = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection || PQstatus(connection) != CONNECTION_OK) {
        problem = connection ? Trimmed(PQerrorMessage(connection)) : "out of memory";
        PQfinish(connection);
        return nullptr;
    }
    // Waits are the connection's own, so that none of them can block past its bound.
    PQsetnonblocking(connection, 1);
    return std::unique_ptr<PostgresqlConnection>(
        new PostgresqlConnection(connection, answerWithinMs));
}

PostgresqlConnection::~PostgresqlConnection() {
    prepared_.clear();
    PQfinish(connection_);
}

void PostgresqlConnection::Fail(const std::string& why) {
    message_ = why;
}

bool PostgresqlConnection::AwaitAnswer() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWithinMs_);
    for (;;) {
        const int flushed = PQflush(connection_);
        if (flushed < 0) return false;
        if (flushed == 0 && !PQisBusy(connection_)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            lost_ = true;
            Fail("the server did not answer within " + std::to_string(answerWithinMs_ / 1000) +
                 " s");
            return false;
        }
        if (PQsocket(connection_) < 0) return false;
        pollfd wait{PQsocket(connection_), static_cast<short>(POLLIN | (flushed ? POLLOUT : 0)), 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) < 0) continue;
        if ((wait.revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(connection_)) {
            return false;
        }
    }
}

pg_result* PostgresqlConnection::Answer(bool sent) {
    if (!sent || !AwaitAnswer()) {
        if (!lost_) Fail(Trimmed(PQerrorMessage(connection_)));
        if (!sent || PQstatus(connection_) == CONNECTION_BAD) return nullptr;
        // Whatever came of a broken exchange goes, so that the next query starts clean.
        while (pg_result* rest = PQgetResult(connection_)) PQclear(rest);
        return nullptr;
    }
    pg_result* answer = nullptr;
    std::string failure;
    while (pg_result* result = PQgetResult(connection_)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && failure.empty()) {
            failure = Trimmed(PQresultErrorMessage(result));
            if (failure.empty()) failure = PQresStatus(status);
        }
        PQclear(answer);
        answer = result;
    }
    if (!failure.empty() || !answer) {
        PQclear(answer);
        Fail(failure.empty() ? Trimmed(PQerrorMessage(connection_)) : failure);
        return nullptr;
    }
    return answer;
}

SqlStatement* PostgresqlConnection::Prepared(const std::string& statement) {
    std::unique_ptr<SqlStatement>& kept = prepared_[statement];
    if (kept) return kept.get();
    const std::string name = "tessel_" + std::to_string(++named_);
    pg_result* prepared = Answer(
        PQsendPrepare(connection_, name.c_str(), Numbered(statement).c_str(), 0, nullptr) == 1);
    if (!prepared) {
        prepared_.erase(statement);
        return nullptr;
    }
    PQclear(prepared);
    kept = std::make_unique<PostgresqlStatement>(*this, connection_, name);
    return kept.get();
}

bool PostgresqlConnection::Execute(const std::string& statements) {
    pg_result* done = Answer(PQsendQuery(connection_, statements.c_str()) == 1);
    PQclear(done);
    return done != nullptr;
}

void PostgresqlConnection::Rollback() {
    if (lost_ || PQtransactionStatus(connection_) == PQTRANS_IDLE) return;
    const std::string kept = message_;  // the failure's own message stays
    Execute("ROLLBACK");
    message_ = kept;
}

bool PostgresqlConnection::Lost() {
    return lost_ || PQstatus(connection_) == CONNECTION_BAD;
}

bool PostgresqlConnection::Listen(const std::string& channel) {
    return Execute("LISTEN " + channel);
}

int PostgresqlConnection::Socket() const {
    return lost_ ? -1 : PQsocket(connection_);
}

bool PostgresqlConnection::Take(const std::string& channel) {
    if (lost_ || !PQconsumeInput(connection_)) return false;
    bool noticed = false;
    while (PGnotify* notice = PQnotifies(connection_)) {
        noticed =
            noticed || (notice->relname == channel && notice->be_pid != PQbackendPID(connection_));
        PQfreemem(notice);
    }
    return noticed;
}

}  // namespace tessel

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "register/RegisterLocation.h"
#include "station/RegisterResult.h"

namespace tessel {

class RegisterChangeWatch;

// The rows of a kept statement for one call. The statement is reset when they go, so that a
// SQLite reader holds no snapshot, and a SQLite writer no transaction, past its call.
class StatementRows {
  public:
    explicit StatementRows(std::shared_ptr<QSqlQuery> query) : query_(std::move(query)) {}
    StatementRows(RegisterFailure failure) : reason_(std::move(failure.Reason)) {}
    ~StatementRows() { Finish(); }
    StatementRows(StatementRows&&) = default;
    StatementRows& operator=(StatementRows&& other) noexcept {
        if (this != &other) {
            Finish();
            query_ = std::move(other.query_);
            reason_ = std::move(other.reason_);
        }
        return *this;
    }
    StatementRows(const StatementRows&) = delete;
    StatementRows& operator=(const StatementRows&) = delete;

    // False when the statement failed.
    explicit operator bool() const { return query_ != nullptr; }
    QSqlQuery* operator->() const { return query_.get(); }
    // Why the statement failed.
    RegisterFailure Failure() const { return {reason_}; }
    // Reads to the end: a statement that is a transaction of its own has then committed (SQLite
    // commits when the statement has run to its end). Refused, with the engine's message, when
    // that failed.
    RegisterDone Complete();
    void Finish();

  private:
    std::shared_ptr<QSqlQuery> query_;
    std::string reason_;
};

// The register's own Qt SQL connection: opened lazily and again after a lost server, with the
// schema brought up to date. It lives on the thread that uses it.
class RegisterConnection {
  public:
    // A non-empty refusal: the settings name the register wrongly; every call is refused.
    RegisterConnection(RegisterLocation location, std::string refusal);
    ~RegisterConnection();
    RegisterConnection(const RegisterConnection&) = delete;
    RegisterConnection& operator=(const RegisterConnection&) = delete;

    const RegisterLocation& Location() const { return location_; }
    bool Postgresql() const { return postgresql_; }
    QSqlDatabase Database() const;

    // Done when the register can be used, else why not.
    RegisterDone EnsureOpen();
    // Runs a statement on its own as the call's first one: a reading one, or a change that is a
    // transaction by itself. Empty, with the reason, when it failed.
    StatementRows RunAlone(const QString& statement, const QVariantList& values = {},
                           bool forwardOnly = false);
    // Runs a statement inside the call's transaction; a failure ends the call (Failed).
    StatementRows Run(const QString& statement, const QVariantList& values);
    // Starts a writing transaction as the call's first statement.
    RegisterDone BeginWrite();
    // Commits a writing transaction and tells the other workstations.
    RegisterDone CommitChange();
    // Ends a failed call: rolls back, keeps the engine's message, and drops a lost connection so
    // that the next call opens it again.
    void Failed(bool inTransaction);

    // See SqlCardRegister::WatchChanges.
    void WatchChanges(std::function<void()> changed);

  private:
    // Binds and runs the statement; empty with the engine's message when it failed.
    StatementRows Execute(const QString& statement, const QVariantList& values, bool forwardOnly);
    RegisterDone Open();
    void Close();
    // A server that dropped the connection while the program was idle is noticed only by the
    // next statement: a failed first statement on a lost connection runs once more on a new one.
    RegisterDone FirstStatement(const std::function<RegisterDone()>& statement);
    // Whether the connection still answers after a failed statement. The PostgreSQL driver goes
    // on reporting a connection that the server closed as open until a second statement has
    // failed on it, so a cheap one asks.
    bool StillConnected() const;
    // The watch's upkeep: a lost connection is opened again, SQLite's data version compared.
    void KeepWatching();
    // SQLite: whether the path still names the file that was opened. A file removed or
    // replaced under the running program would take the register's records with it, and
    // opening the path again would start numbering afresh in an empty file.
    bool StillTheOpenedFile() const;
    struct FileIdentity {
        unsigned long long Device = 0;
        unsigned long long Inode = 0;
    };
    // What the path of the SQLite file names now; empty when nothing is there.
    std::optional<FileIdentity> OpenedFileIdentity() const;

    RegisterLocation location_;
    bool postgresql_;
    QString name_;
    bool open_ = false;
    std::string refusal_;  // why every call is refused
    std::unique_ptr<RegisterChangeWatch> watch_;
    std::optional<FileIdentity> opened_;
    // Each statement is prepared once on the open connection and kept until it closes: a
    // statement prepared anew for every call costs PostgreSQL three round trips instead of one.
    std::map<std::pair<QString, bool>, std::shared_ptr<QSqlQuery>> prepared_;
};

}  // namespace tessel

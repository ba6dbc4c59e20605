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

namespace tessel {

class RegisterChangeWatch;

// The rows of a kept statement for one call. The statement is reset when they go, so that a
// SQLite reader holds no snapshot, and a SQLite writer no transaction, past its call.
class StatementRows {
  public:
    StatementRows() = default;
    explicit StatementRows(std::shared_ptr<QSqlQuery> query) : query_(std::move(query)) {}
    ~StatementRows() { Finish(); }
    StatementRows(StatementRows&&) = default;
    StatementRows& operator=(StatementRows&& other) noexcept {
        if (this != &other) {
            Finish();
            query_ = std::move(other.query_);
        }
        return *this;
    }
    StatementRows(const StatementRows&) = delete;
    StatementRows& operator=(const StatementRows&) = delete;

    // False when the statement failed.
    explicit operator bool() const { return query_ != nullptr; }
    QSqlQuery* operator->() const { return query_.get(); }
    // Reads to the end: a statement that is a transaction of its own has then committed (SQLite
    // commits when the statement has run to its end). False, with the engine's message, when
    // that failed.
    bool Complete(std::string& problem);
    void Finish();

  private:
    std::shared_ptr<QSqlQuery> query_;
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
    // Why the last call failed, or why the register cannot be used; empty while it can.
    std::string& Problem() { return problem_; }
    const std::string& Problem() const { return problem_; }

    bool EnsureOpen();
    // Runs a statement on its own as the call's first one: a reading one, or a change that is a
    // transaction by itself. Empty when it failed.
    StatementRows RunAlone(const QString& statement, const QVariantList& values = {},
                           bool forwardOnly = false);
    // Runs a statement inside the call's transaction; a failure ends the call (Failed).
    StatementRows Run(const QString& statement, const QVariantList& values);
    // Starts a writing transaction as the call's first statement.
    bool BeginWrite();
    // Commits a writing transaction and tells the other workstations.
    bool CommitChange();
    // Ends a failed call: rolls back, keeps the engine's message, and drops a lost connection so
    // that the next call opens it again.
    void Failed(bool inTransaction);

    // See SqlCardRegister::WatchChanges.
    void WatchChanges(std::function<void()> changed);

  private:
    // Binds and runs the statement; empty with the engine's message when it failed.
    StatementRows Execute(const QString& statement, const QVariantList& values, bool forwardOnly);
    bool Open();
    void Close();
    // A server that dropped the connection while the program was idle is noticed only by the
    // next statement: a failed first statement on a lost connection runs once more on a new one.
    bool FirstStatement(const std::function<bool()>& statement);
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
    std::string problem_;
    std::string refusal_;
    std::unique_ptr<RegisterChangeWatch> watch_;
    std::optional<FileIdentity> opened_;
    // Each statement is prepared once on the open connection and kept until it closes: a
    // statement prepared anew for every call costs PostgreSQL three round trips instead of one.
    std::map<std::pair<QString, bool>, std::shared_ptr<QSqlQuery>> prepared_;
};

}  // namespace tessel

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>
#include <string>

#include "register/RegisterLocation.h"

namespace tessel {

class RegisterChangeWatch;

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
    // Runs a reading statement as the call's first one.
    bool Select(QSqlQuery& query, const QString& statement, const QVariantList& values = {},
                bool forwardOnly = false);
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
    bool Open();
    void Close();
    // A server that dropped the connection while the program was idle is noticed only by the
    // next statement: a failed first statement on a lost connection runs once more on a new one.
    bool FirstStatement(const std::function<bool()>& statement);
    // The watch's upkeep: a lost connection is opened again, SQLite's data version compared.
    void KeepWatching();

    RegisterLocation location_;
    bool postgresql_;
    QString name_;
    bool open_ = false;
    std::string problem_;
    std::string refusal_;
    std::unique_ptr<RegisterChangeWatch> watch_;
};

}  // namespace tessel

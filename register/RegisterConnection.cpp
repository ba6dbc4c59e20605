#include "register/RegisterConnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <atomic>

#include "register/RegisterChangeWatch.h"
#include "register/RegisterSchema.h"
#include "register/SqlSteps.h"

namespace tessel {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

RegisterConnection::RegisterConnection(RegisterLocation location, std::string refusal)
    : location_(std::move(location)),
      postgresql_(location_.Kind == RegisterLocation::Engine::Postgresql),
      problem_(refusal),
      refusal_(std::move(refusal)) {
    static std::atomic<int> instances{0};
    name_ = QString("tessel-register-%1").arg(++instances);
    QSqlDatabase::addDatabase(postgresql_ ? "QPSQL" : "QSQLITE", name_);
}

RegisterConnection::~RegisterConnection() {
    watch_.reset();
    Close();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase RegisterConnection::Database() const {
    return QSqlDatabase::database(name_, false);
}

void RegisterConnection::WatchChanges(std::function<void()> changed) {
    watch_ = std::make_unique<RegisterChangeWatch>(name_, postgresql_, std::move(changed),
                                                   [this] { KeepWatching(); });
    if (open_ && !watch_->Attach(problem_)) Close();
    EnsureOpen();
}

void RegisterConnection::KeepWatching() {
    if (!refusal_.empty()) return;
    // A server that went away is noticed by the driver's socket notifier; listen again on a
    // new connection, and say that something may have changed meanwhile.
    if (open_ && !Database().isOpen()) Close();
    if (!open_) {
        if (watch_->ReopenDue() && EnsureOpen()) watch_->Changed();
        return;
    }
    if (!postgresql_ && watch_->DataVersionMoved()) watch_->Changed();
}

void RegisterConnection::Close() {
    Database().close();
    open_ = false;
}

bool RegisterConnection::EnsureOpen() {
    if (open_) return true;
    if (!refusal_.empty()) return false;
    open_ = Open();
    if (open_ && watch_ && !watch_->Attach(problem_)) Close();
    if (open_) problem_.clear();
    return open_;
}

bool RegisterConnection::Open() {
    QSqlDatabase db = Database();
    if (!db.isValid()) {
        problem_ = std::string("the Qt SQL driver ") + (postgresql_ ? "QPSQL" : "QSQLITE") +
                   " is not installed";
        return false;
    }
    bool created = false;
    if (postgresql_) {
        db.setHostName(Q(location_.Host));
        db.setPort(location_.Port);
        db.setUserName(Q(location_.User));
        db.setDatabaseName(Q(location_.Database));
        if (!location_.PasswordFile.empty()) {
            const auto password = ReadPasswordFile(location_.PasswordFile, problem_);
            if (!password) return false;
            db.setPassword(Q(*password));
        }
        db.setConnectOptions("connect_timeout=5");
    } else {
        const QFileInfo file(Q(location_.SqliteFile));
        if (!QDir().mkpath(file.absolutePath())) {
            problem_ = "cannot create the folder " + file.absolutePath().toStdString();
            return false;
        }
        created = !file.exists();
        db.setDatabaseName(file.absoluteFilePath());
        // Several programs may share the file; a write waits for the other's to end.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
    }
    if (!db.open()) {
        problem_ =
            "cannot open " + location_.Describe() + ": " + db.lastError().text().toStdString();
        db.setPassword({});
        return false;
    }
    db.setPassword({});
    // The register is shared by the operators' group, not by everybody.
    if (created) {
        QFile::setPermissions(db.databaseName(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::WriteGroup);
    }
    std::string problem;
    // Readers never wait for a writer, and a writer waits only for another writer.
    if (!postgresql_ && !Exec(db, "PRAGMA journal_mode = WAL", problem)) {
        problem_ = location_.Describe() + ": " + problem;
        db.close();
        return false;
    }
    if (!MigrateRegister(db, postgresql_, problem)) {
        problem_ = location_.Describe() + ": " + problem;
        db.close();
        return false;
    }
    return true;
}

void RegisterConnection::Failed(bool inTransaction) {
    QSqlDatabase db = Database();
    if (inTransaction) Rollback(db);
    // After a lost server every statement fails; open afresh at the next call. (The PostgreSQL
    // driver reports the connection's own state, not only whether it was opened.)
    if (!db.isOpen()) Close();
}

bool RegisterConnection::FirstStatement(const std::function<bool()>& statement) {
    if (!EnsureOpen()) return false;
    if (statement()) return true;
    if (Database().isOpen()) {
        Failed(false);
        return false;
    }
    Close();
    if (!EnsureOpen()) return false;
    if (statement()) return true;
    Failed(false);
    return false;
}

bool RegisterConnection::Select(QSqlQuery& query, const QString& statement,
                                const QVariantList& values, bool forwardOnly) {
    return FirstStatement([&] {
        query = QSqlQuery(Database());
        query.setForwardOnly(forwardOnly);
        query.prepare(statement);
        for (const QVariant& value : values) query.addBindValue(value);
        return Exec(query, problem_);
    });
}

bool RegisterConnection::BeginWrite() {
    return FirstStatement([this] {
        QSqlDatabase db = Database();
        return Begin(db, postgresql_, problem_);
    });
}

bool RegisterConnection::CommitChange() {
    QSqlDatabase db = Database();
    // Delivered to the listening workstations only if the transaction commits.
    if ((!postgresql_ || Exec(db, QString("NOTIFY ") + kRegisterChannel, problem_)) &&
        Exec(db, "COMMIT", problem_)) {
        return true;
    }
    Failed(true);
    return false;
}

}  // namespace tessel

#include "register/RegisterConnection.h"

#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>
#include <atomic>

#include "register/RegisterChangeWatch.h"
#include "register/RegisterSchema.h"
#include "register/SqlSteps.h"

namespace tessel {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Every call ends well within 10 s when the server is unreachable or dies: connecting takes at
// most 4 s, a statement 5 s, a wait for a lock 3 s, and a peer that vanished without closing
// the connection is noticed by TCP keepalives after 2 + 3 x 1 s. A server frozen by SIGSTOP
// enforces no statement_timeout (it is the server's own clock): whoever waits for this
// connection bounds that wait itself (the program's register thread does).
constexpr char kPostgresqlOptions[] =
    "connect_timeout=4;keepalives=1;keepalives_idle=2;keepalives_interval=1;keepalives_count=3;"
    "options='-c statement_timeout=5000 -c lock_timeout=3000'";
// A write waits this long for another program's transaction on the file to end.
constexpr int kSqliteBusyMs = 4000;
constexpr char kSqliteOptions[] = "QSQLITE_BUSY_TIMEOUT=4000";

// Sets up an opened SQLite file: WAL and the schema. While another program sets up the same new
// file, SQLite refuses the journal mode at once ("database is locked") instead of waiting, so
// that refusal is tried again for as long as a write would wait.
bool SetUpSqlite(QSqlDatabase& db, std::string& problem) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        problem.clear();
        // Readers never wait for a writer, and a writer waits only for another writer.
        if (Exec(db, "PRAGMA journal_mode = WAL", problem) && MigrateRegister(db, false, problem))
            return true;
        if (problem.find("database is locked") == std::string::npos ||
            waited.elapsed() >= kSqliteBusyMs) {
            return false;
        }
        QThread::msleep(20);
    }
}

}  // namespace

RegisterDone StatementRows::Complete() {
    while (query_->next()) {
    }
    if (!query_->lastError().isValid()) return {};
    return RegisterFailure{query_->lastError().text().toStdString()};
}

void StatementRows::Finish() {
    if (query_) query_->finish();
}

std::optional<RegisterConnection::FileIdentity> RegisterConnection::OpenedFileIdentity() const {
    struct stat status {};
    if (stat(QFile::encodeName(Database().databaseName()).constData(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<unsigned long long>(status.st_dev),
                        static_cast<unsigned long long>(status.st_ino)};
}

RegisterConnection::RegisterConnection(RegisterLocation location, std::string refusal)
    : location_(std::move(location)),
      postgresql_(location_.Kind == RegisterLocation::Engine::Postgresql),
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
    std::string ignored;  // the opening below tries again and says why
    if (open_ && !watch_->Attach(ignored)) Close();
    (void)EnsureOpen();
}

void RegisterConnection::KeepWatching() {
    if (!refusal_.empty()) return;
    if (open_ && !EnsureOpen()) {  // the file was removed or replaced: say so now
        watch_->Changed();
        return;
    }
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
    prepared_.clear();
    Database().close();
    open_ = false;
}

bool RegisterConnection::StillTheOpenedFile() const {
#ifdef _WIN32
    return true;  // Windows lets nobody remove or replace a file that SQLite holds open
#else
    const auto now = OpenedFileIdentity();
    return now && opened_ && now->Device == opened_->Device && now->Inode == opened_->Inode;
#endif
}

RegisterDone RegisterConnection::EnsureOpen() {
    if (open_ && !postgresql_ && !StillTheOpenedFile()) {
        Close();
        refusal_ = "the register file " + location_.SqliteFile +
                   " was removed or replaced while the program ran; numbering stops until the"
                   " program is restarted";
    }
    if (open_) return {};
    if (!refusal_.empty()) return RegisterFailure{refusal_};
    RegisterDone opened = Open();
    if (!opened) return opened;
    open_ = true;
    std::string problem;
    if (watch_ && !watch_->Attach(problem)) {
        Close();
        return RegisterFailure{problem};
    }
    return {};
}

RegisterDone RegisterConnection::Open() {
    QSqlDatabase db = Database();
    if (!db.isValid()) {
        return RegisterFailure{std::string("the Qt SQL driver ") +
                               (postgresql_ ? "QPSQL" : "QSQLITE") + " is not installed"};
    }
    bool created = false;
    if (postgresql_) {
        db.setHostName(Q(location_.Host));
        db.setPort(location_.Port);
        db.setUserName(Q(location_.User));
        db.setDatabaseName(Q(location_.Database));
        if (!location_.PasswordFile.empty()) {
            std::string problem;
            const auto password = ReadPasswordFile(location_.PasswordFile, problem);
            if (!password) return RegisterFailure{problem};
            db.setPassword(Q(*password));
        }
        db.setConnectOptions(kPostgresqlOptions);
    } else {
        const QFileInfo file(Q(location_.SqliteFile));
        if (!QDir().mkpath(file.absolutePath())) {
            return RegisterFailure{"cannot create the folder " + file.absolutePath().toStdString()};
        }
        created = !file.exists();
        db.setDatabaseName(file.absoluteFilePath());
        db.setConnectOptions(kSqliteOptions);
    }
    if (!db.open()) {
        db.setPassword({});
        return RegisterFailure{"cannot open " + location_.Describe() + ": " +
                               db.lastError().text().toStdString()};
    }
    db.setPassword({});
    // The register is shared by the operators' group, not by everybody.
    if (created) {
        QFile::setPermissions(db.databaseName(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadGroup | QFile::WriteGroup);
    }
    std::string problem;
    if (postgresql_ ? !MigrateRegister(db, true, problem) : !SetUpSqlite(db, problem)) {
        db.close();
        return RegisterFailure{location_.Describe() + ": " + problem};
    }
    if (!postgresql_) {
        opened_ = OpenedFileIdentity();
        if (!opened_) {
            db.close();
            return RegisterFailure{"cannot find " + location_.SqliteFile + " after opening it"};
        }
    }
    return {};
}

void RegisterConnection::Failed(bool inTransaction) {
    QSqlDatabase db = Database();
    if (inTransaction) Rollback(db);
    // After a lost server every statement fails; open afresh at the next call. (The PostgreSQL
    // driver reports the connection's own state, not only whether it was opened.)
    if (!db.isOpen()) Close();
}

bool RegisterConnection::StillConnected() const {
    QSqlDatabase db = Database();
    if (!db.isOpen()) return false;
    if (!postgresql_) return true;
    std::string ignored;
    return Exec(db, "SELECT 1", ignored);
}

RegisterDone RegisterConnection::FirstStatement(const std::function<RegisterDone()>& statement) {
    if (RegisterDone opened = EnsureOpen(); !opened) return opened;
    RegisterDone done = statement();
    if (done) return done;
    if (StillConnected()) {
        Failed(false);
        return done;
    }
    Close();
    if (RegisterDone opened = EnsureOpen(); !opened) return opened;
    done = statement();
    if (!done) Failed(false);
    return done;
}

StatementRows RegisterConnection::Execute(const QString& statement, const QVariantList& values,
                                          bool forwardOnly) {
    std::shared_ptr<QSqlQuery>& kept = prepared_[{statement, forwardOnly}];
    if (!kept) {
        auto query = std::make_shared<QSqlQuery>(Database());
        query->setForwardOnly(forwardOnly);
        // Preparing may fail already (PostgreSQL waits for a lock there), and then its message
        // is the one that says why.
        if (!query->prepare(statement)) {
            const RegisterFailure failure{query->lastError().text().toStdString()};
            prepared_.erase({statement, forwardOnly});
            return failure;
        }
        kept = std::move(query);
    }
    for (qsizetype i = 0; i < values.size(); ++i) kept->bindValue(static_cast<int>(i), values[i]);
    if (kept->exec()) return StatementRows(kept);
    const RegisterFailure failure{kept->lastError().text().toStdString()};
    kept->finish();
    return failure;
}

StatementRows RegisterConnection::RunAlone(const QString& statement, const QVariantList& values,
                                           bool forwardOnly) {
    StatementRows rows(RegisterFailure{});
    const RegisterDone done = FirstStatement([&]() -> RegisterDone {
        rows = Execute(statement, values, forwardOnly);
        if (!rows) return rows.Failure();
        return {};
    });
    if (!done) rows = StatementRows(done.Failure());
    return rows;
}

StatementRows RegisterConnection::Run(const QString& statement, const QVariantList& values) {
    StatementRows rows = Execute(statement, values, false);
    if (!rows) Failed(true);
    return rows;
}

RegisterDone RegisterConnection::BeginWrite() {
    return FirstStatement([this]() -> RegisterDone {
        QSqlDatabase db = Database();
        std::string problem;
        if (Begin(db, postgresql_, problem)) return {};
        return RegisterFailure{problem};
    });
}

RegisterDone RegisterConnection::CommitChange() {
    QSqlDatabase db = Database();
    std::string problem;
    // Delivered to the listening workstations only if the transaction commits.
    if ((!postgresql_ || Exec(db, QString("NOTIFY ") + kRegisterChannel, problem)) &&
        Exec(db, "COMMIT", problem)) {
        return {};
    }
    Failed(true);
    return RegisterFailure{problem};
}

}  // namespace tessel

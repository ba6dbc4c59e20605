#include "register/SqlCardRegister.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "register/RegisterSchema.h"
#include "register/SqlSteps.h"

namespace tessel {

namespace {

constexpr char kColumns[] =
    "kind, uid, facility, code, cell, mode, recorded_at, workstation, user_name, outcome, live, "
    "card_holds, working_block";

QString Now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A null of the column's own type: PostgreSQL wants to know what it is not.
QVariant Optional(const std::optional<int64_t>& value) {
    return value ? QVariant(static_cast<qlonglong>(*value))
                 : QVariant(QMetaType::fromType<qlonglong>());
}
QVariant Optional(const std::optional<int>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<int>());
}

// Writing the working block replaces what the card held there before.
// The columns every new row starts with: what was done to which card, when, where and by whom.
void BindOperation(QSqlQuery& insert, const CardEntry& entry, const RegisterIdentity& identity) {
    insert.addBindValue(Q(entry.Kind));
    insert.addBindValue(Q(entry.Uid));
    insert.addBindValue(Optional(entry.Facility));
    insert.addBindValue(Optional(entry.Code));
    insert.addBindValue(entry.Cell);
    insert.addBindValue(entry.Mode);
    insert.addBindValue(Now());
    insert.addBindValue(Q(identity.Workstation));
    insert.addBindValue(Q(identity.User));
}

bool OverwritesWorkingBlock(const std::string& kind) {
    return kind == kRecordWorkingCard || kind == kRecordUidCard || kind == kRecordSystemReaderCard;
}

CodeHolder::State HeldAs(const QString& outcome) {
    if (outcome == kOutcomeWritten) return CodeHolder::State::Written;
    if (outcome == kOutcomeUnknown) return CodeHolder::State::Unknown;
    return CodeHolder::State::Reserved;
}

constexpr int kLastCode = 65535;

QString EscapeLike(const std::string& text) {
    QString escaped;
    for (QChar c : Q(text).toUpper()) {
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

RegisterIdentity CurrentIdentity() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = qEnvironmentVariable("LOGNAME");
    return {QSysInfo::machineHostName().toStdString(), user.toStdString()};
}

SqlCardRegister::SqlCardRegister(RegisterLocation location, RegisterIdentity identity)
    : location_(std::move(location)),
      identity_(std::move(identity)),
      postgresql_(location_.Kind == RegisterLocation::Engine::Postgresql) {
    static std::atomic<int> instances{0};
    connection_ = QString("tessel-register-%1").arg(++instances);
    QSqlDatabase::addDatabase(postgresql_ ? "QPSQL" : "QSQLITE", connection_);
}

SqlCardRegister::SqlCardRegister(RegisterIdentity identity, std::string refusal)
    : SqlCardRegister(RegisterLocation{}, std::move(identity)) {
    refusal_ = std::move(refusal);
    problem_ = refusal_;
}

std::unique_ptr<SqlCardRegister> ConfiguredRegister(const std::string& database,
                                                    const std::string& passwordFile,
                                                    const std::string& defaultSqliteFile) {
    RegisterLocation location;
    location.SqliteFile = defaultSqliteFile;
    if (!database.empty()) {
        std::string problem;
        const auto named = ParseRegisterDatabase(database, passwordFile, problem);
        // Falling back to a file of our own would split the installation's number range.
        if (!named) {
            return std::make_unique<SqlCardRegister>(CurrentIdentity(),
                                                     "the register's database entry " + problem);
        }
        location = *named;
    }
    return std::make_unique<SqlCardRegister>(location, CurrentIdentity());
}

SqlCardRegister::~SqlCardRegister() {
    Close();
    QSqlDatabase::removeDatabase(connection_);
}

void SqlCardRegister::Close() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
    open_ = false;
}

bool SqlCardRegister::EnsureOpen() {
    if (open_) return true;
    if (!refusal_.empty()) return false;
    open_ = Open();
    if (open_) problem_.clear();
    return open_;
}

bool SqlCardRegister::Open() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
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

void SqlCardRegister::Failed(bool inTransaction) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (inTransaction) Rollback(db);
    // After a lost server every statement fails; open afresh at the next call.
    if (postgresql_ || !db.isOpen()) Close();
}

bool SqlCardRegister::Commit() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (Exec(db, "COMMIT", problem_)) return true;
    Failed(true);
    return false;
}

std::optional<int> SqlCardRegister::HighestCode(int64_t facility) {
    if (!EnsureOpen()) return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare("SELECT MAX(code) FROM card_operations WHERE facility = ?");
    query.addBindValue(static_cast<qlonglong>(facility));
    if (!Exec(query, problem_)) {
        Failed(false);
        return std::nullopt;
    }
    if (!query.next() || query.value(0).isNull()) return std::nullopt;
    return query.value(0).toInt();
}

std::optional<CodeHolder> SqlCardRegister::Holder(int64_t facility, int code) {
    if (!EnsureOpen()) return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(
        "SELECT id, uid, recorded_at, outcome FROM card_operations"
        " WHERE facility = ? AND code = ? AND live = 1");
    query.addBindValue(static_cast<qlonglong>(facility));
    query.addBindValue(code);
    if (!Exec(query, problem_)) {
        Failed(false);
        return std::nullopt;
    }
    if (!query.next()) return std::nullopt;
    return CodeHolder{query.value(0).toLongLong(), query.value(1).toString().toStdString(),
                      query.value(2).toString().toStdString(), HeldAs(query.value(3).toString())};
}

std::optional<int> SqlCardRegister::FreeCodeAfter(int64_t facility, int after) {
    if (!EnsureOpen()) return std::nullopt;
    // The held codes in order; the first gap above `after` is the code, else the first gap from 0.
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(
        "SELECT code FROM card_operations WHERE facility = ? AND live = 1"
        " AND code IS NOT NULL ORDER BY code");
    query.addBindValue(static_cast<qlonglong>(facility));
    if (!Exec(query, problem_)) {
        Failed(false);
        return std::nullopt;
    }
    std::vector<int> held;
    while (query.next()) held.push_back(query.value(0).toInt());
    const auto firstGap = [&held](int from, int to) -> std::optional<int> {
        auto at = std::lower_bound(held.begin(), held.end(), from);
        for (int code = from; code <= to; ++code, ++at) {
            if (at == held.end() || *at != code) return code;
        }
        return std::nullopt;
    };
    const int from = std::clamp(after + 1, 0, kLastCode + 1);
    if (from <= kLastCode) {
        if (auto code = firstGap(from, kLastCode)) return code;
    }
    return firstGap(0, std::min(from - 1, kLastCode));
}

CardRegister::Reservation SqlCardRegister::ReserveCode(const CardEntry& entry,
                                                       std::optional<int64_t> replaceHolder) {
    Reservation reservation;
    if (!entry.Facility || !entry.Code) {
        problem_ = "a reservation needs a facility and a code";
        return reservation;
    }
    if (!EnsureOpen()) return reservation;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!Begin(db, postgresql_, problem_)) {
        Failed(false);
        return reservation;
    }

    bool holds = true;
    QSqlQuery read(db);
    read.prepare(
        "SELECT id, uid, recorded_at, outcome FROM card_operations"
        " WHERE facility = ? AND code = ? AND live = 1");
    read.addBindValue(static_cast<qlonglong>(*entry.Facility));
    read.addBindValue(*entry.Code);
    if (!Exec(read, problem_)) {
        Failed(true);
        return reservation;
    }
    if (read.next()) {
        const CodeHolder holder{read.value(0).toLongLong(), read.value(1).toString().toStdString(),
                                read.value(2).toString().toStdString(),
                                HeldAs(read.value(3).toString())};
        read.finish();
        if (holder.Uid == entry.Uid) {
            holds = false;  // the card itself holds the code until the new write is confirmed
        } else if (replaceHolder == holder.Id && holder.Held == CodeHolder::State::Written) {
            QSqlQuery release(db);
            release.prepare("UPDATE card_operations SET live = 0 WHERE id = ?");
            release.addBindValue(static_cast<qlonglong>(holder.Id));
            if (!Exec(release, problem_)) {
                Failed(true);
                return reservation;
            }
        } else {
            Rollback(db);
            reservation.Result = Reservation::Status::Held;
            reservation.Holder = holder;
            return reservation;
        }
    }

    QSqlQuery insert(db);
    insert.prepare(QString("INSERT INTO card_operations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, '', ?) RETURNING id")
                       .arg(kColumns));
    BindOperation(insert, entry, identity_);
    insert.addBindValue(QString(kOutcomeReserved));
    insert.addBindValue(holds ? 1 : 0);
    insert.addBindValue(Q(entry.WorkingBlock));
    if (!Exec(insert, problem_) || !insert.next()) {
        // Another workstation reserved the code after our read: its row holds it now.
        Failed(true);
        if (auto holder = Holder(*entry.Facility, *entry.Code);
            holder && holder->Uid != entry.Uid) {
            reservation.Result = Reservation::Status::Held;
            reservation.Holder = *holder;
        }
        return reservation;
    }
    reservation.Id = insert.value(0).toLongLong();
    insert.finish();
    if (!Commit()) return reservation;
    reservation.Result = Reservation::Status::Reserved;
    return reservation;
}

std::optional<std::string> SqlCardRegister::OutcomeOf(int64_t id) {
    QSqlQuery read(QSqlDatabase::database(connection_, false));
    read.prepare("SELECT outcome FROM card_operations WHERE id = ?");
    read.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(read, problem_)) {
        Failed(false);
        return std::nullopt;
    }
    if (!read.next()) {
        problem_ = "no record " + std::to_string(id);
        return std::nullopt;
    }
    return read.value(0).toString().toStdString();
}

bool SqlCardRegister::ConfirmCode(int64_t id) {
    if (!EnsureOpen()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!Begin(db, postgresql_, problem_)) {
        Failed(false);
        return false;
    }
    QSqlQuery read(db);
    read.prepare("SELECT uid, outcome, removed_at FROM card_operations WHERE id = ?");
    read.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(read, problem_)) {
        Failed(true);
        return false;
    }
    if (!read.next()) {
        Rollback(db);
        problem_ = "no reservation " + std::to_string(id);
        return false;
    }
    const QString uid = read.value(0).toString();
    const QString outcome = read.value(1).toString();
    // A card marked lost while its outcome was open keeps its code free.
    const bool removed = !read.value(2).isNull();
    read.finish();
    if (outcome == kOutcomeWritten) {
        Rollback(db);
        return true;
    }
    if (outcome != kOutcomeReserved && outcome != kOutcomeUnknown) {
        Rollback(db);
        problem_ = "record " + std::to_string(id) + " is " + outcome.toStdString();
        return false;
    }

    // The card now holds this number and no other.
    QSqlQuery earlier(db);
    earlier.prepare("UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1 AND id <> ?");
    earlier.addBindValue(uid);
    earlier.addBindValue(static_cast<qlonglong>(id));
    QSqlQuery written(db);
    written.prepare("UPDATE card_operations SET live = ?, outcome = ? WHERE id = ?");
    written.addBindValue(removed ? 0 : 1);
    written.addBindValue(QString(kOutcomeWritten));
    written.addBindValue(static_cast<qlonglong>(id));
    if ((!removed && !Exec(earlier, problem_)) || !Exec(written, problem_)) {
        Failed(true);
        return false;
    }
    return Commit();
}

bool SqlCardRegister::FailCode(int64_t id, const std::string& cardHolds) {
    if (!EnsureOpen()) return false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(
        "UPDATE card_operations SET live = 0, outcome = ?, card_holds = ?"
        " WHERE id = ? AND outcome IN (?, ?)");
    query.addBindValue(QString(kOutcomeFailed));
    query.addBindValue(Q(cardHolds));
    query.addBindValue(static_cast<qlonglong>(id));
    query.addBindValue(QString(kOutcomeReserved));
    query.addBindValue(QString(kOutcomeUnknown));
    if (!Exec(query, problem_)) {
        Failed(false);
        return false;
    }
    if (query.numRowsAffected() == 1) return true;
    const auto outcome = OutcomeOf(id);
    if (outcome == kOutcomeFailed) return true;
    if (outcome) problem_ = "record " + std::to_string(id) + " is " + *outcome;
    return false;
}

bool SqlCardRegister::MarkUnknown(int64_t id, const std::string& cardHolds) {
    if (!EnsureOpen()) return false;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.prepare(
        "UPDATE card_operations SET outcome = ?, card_holds = ? WHERE id = ? AND outcome = ?");
    query.addBindValue(QString(kOutcomeUnknown));
    query.addBindValue(Q(cardHolds));
    query.addBindValue(static_cast<qlonglong>(id));
    query.addBindValue(QString(kOutcomeReserved));
    if (!Exec(query, problem_)) {
        Failed(false);
        return false;
    }
    if (query.numRowsAffected() == 1) return true;
    // Settled already, or marked before: the later word stands.
    return OutcomeOf(id).has_value();
}

std::vector<OpenCode> SqlCardRegister::OpenCodes(const std::string& uid) {
    std::vector<OpenCode> codes;
    if (!EnsureOpen()) return codes;
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(
        "SELECT id, facility, code, outcome, recorded_at, working_block FROM card_operations"
        " WHERE uid = ? AND live = 1 AND outcome IN (?, ?) AND code IS NOT NULL ORDER BY id");
    query.addBindValue(Q(uid));
    query.addBindValue(QString(kOutcomeReserved));
    query.addBindValue(QString(kOutcomeUnknown));
    if (!Exec(query, problem_)) {
        Failed(false);
        return codes;
    }
    while (query.next()) {
        codes.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(),
                         query.value(2).toInt(), query.value(3).toString().toStdString(),
                         query.value(4).toString().toStdString(),
                         query.value(5).toString().toStdString()});
    }
    return codes;
}

bool SqlCardRegister::Record(const CardEntry& entry) {
    if (!EnsureOpen()) return false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!Begin(db, postgresql_, problem_)) {
        Failed(false);
        return false;
    }
    const bool replaces = entry.Outcome == kOutcomeWritten && OverwritesWorkingBlock(entry.Kind);
    if (replaces) {
        QSqlQuery earlier(db);
        earlier.prepare("UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1");
        earlier.addBindValue(Q(entry.Uid));
        if (!Exec(earlier, problem_)) {
            Failed(true);
            return false;
        }
    }
    QSqlQuery insert(db);
    insert.prepare(QString("INSERT INTO card_operations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)")
                       .arg(kColumns));
    BindOperation(insert, entry, identity_);
    insert.addBindValue(Q(entry.Outcome));
    // What now fills the working block is the card's live row; codes are held only through
    // ReserveCode, so a row with a code recorded here holds none.
    insert.addBindValue(replaces && !entry.Code ? 1 : 0);
    insert.addBindValue(Q(entry.CardHolds));
    insert.addBindValue(Q(entry.WorkingBlock));
    if (!Exec(insert, problem_)) {
        Failed(true);
        return false;
    }
    return Commit();
}

bool SqlCardRegister::MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) {
    if (kinds.empty()) return true;
    if (!EnsureOpen()) return false;
    QString places;
    for (size_t i = 0; i < kinds.size(); ++i) places += i == 0 ? "?" : ", ?";
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // An open outcome goes too: the card is out of the installation whatever it holds.
    query.prepare(QString("UPDATE card_operations SET live = 0, removed_at = ? WHERE uid = ?"
                          " AND removed_at IS NULL AND outcome IN (?, ?, ?) AND kind IN (%1)")
                      .arg(places));
    query.addBindValue(Now());
    query.addBindValue(Q(uid));
    query.addBindValue(QString(kOutcomeWritten));
    query.addBindValue(QString(kOutcomeReserved));
    query.addBindValue(QString(kOutcomeUnknown));
    for (const std::string& kind : kinds) query.addBindValue(Q(kind));
    if (!Exec(query, problem_)) {
        Failed(false);
        return false;
    }
    return true;
}

std::vector<RegisterRow> SqlCardRegister::Rows(const RegisterFilter& filter) {
    std::vector<RegisterRow> rows;
    if (!EnsureOpen()) return rows;
    QString sql =
        "SELECT id, recorded_at, workstation, user_name, kind, uid, facility, code, cell, mode,"
        " outcome, card_holds, live, removed_at, working_block FROM card_operations WHERE 1 = 1";
    if (!filter.Uid.empty()) sql += " AND uid LIKE ? ESCAPE '\\'";
    if (filter.Facility) sql += " AND facility = ?";
    if (filter.Code) sql += " AND code = ?";
    if (!filter.Kind.empty()) sql += " AND kind = ?";
    sql += " ORDER BY id DESC";
    if (filter.Limit > 0) sql += QString(" LIMIT %1").arg(filter.Limit);

    QSqlQuery query(QSqlDatabase::database(connection_, false));
    query.setForwardOnly(true);
    query.prepare(sql);
    if (!filter.Uid.empty()) query.addBindValue("%" + EscapeLike(filter.Uid) + "%");
    if (filter.Facility) query.addBindValue(static_cast<qlonglong>(*filter.Facility));
    if (filter.Code) query.addBindValue(*filter.Code);
    if (!filter.Kind.empty()) query.addBindValue(Q(filter.Kind));
    if (!Exec(query, problem_)) {
        Failed(false);
        return rows;
    }
    const auto text = [&query](int column) { return query.value(column).toString().toStdString(); };
    while (query.next()) {
        RegisterRow row;
        row.Id = query.value(0).toLongLong();
        row.Time = text(1);
        row.Workstation = text(2);
        row.User = text(3);
        row.Entry.Kind = text(4);
        row.Entry.Uid = text(5);
        if (!query.value(6).isNull()) row.Entry.Facility = query.value(6).toLongLong();
        if (!query.value(7).isNull()) row.Entry.Code = query.value(7).toInt();
        row.Entry.Cell = query.value(8).toInt();
        row.Entry.Mode = query.value(9).toInt();
        row.Entry.Outcome = text(10);
        row.Entry.CardHolds = text(11);
        row.Live = query.value(12).toInt() == 1;
        row.Removed = !query.value(13).isNull();
        row.RemovedTime = text(13);
        row.Entry.WorkingBlock = text(14);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tessel

#include "register/SqlCardRegister.h"

#include <QDateTime>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>

#include "register/SqlSteps.h"

namespace tessel {

namespace {

constexpr char kColumns[] =
    "kind, uid, facility, code, cell, mode, recorded_at, workstation, user_name, outcome, live, "
    "card_holds";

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

// Writing the working block replaces what the card held there before.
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
    : identity_(std::move(identity)), connection_(std::move(location), {}) {}

SqlCardRegister::SqlCardRegister(RegisterIdentity identity, std::string refusal)
    : identity_(std::move(identity)), connection_(RegisterLocation{}, std::move(refusal)) {}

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

SqlCardRegister::~SqlCardRegister() = default;

bool SqlCardRegister::EnsureOpen() {
    return connection_.EnsureOpen();
}

void SqlCardRegister::WatchChanges(std::function<void()> changed) {
    connection_.WatchChanges(std::move(changed));
}

std::optional<int> SqlCardRegister::HighestCode(int64_t facility) {
    QSqlQuery query(connection_.Database());
    if (!connection_.Select(query, "SELECT MAX(code) FROM card_operations WHERE facility = ?",
                            {static_cast<qlonglong>(facility)})) {
        return std::nullopt;
    }
    if (!query.next() || query.value(0).isNull()) return std::nullopt;
    return query.value(0).toInt();
}

std::optional<CodeHolder> SqlCardRegister::Holder(int64_t facility, int code) {
    QSqlQuery query(connection_.Database());
    if (!connection_.Select(query,
                            "SELECT id, uid, recorded_at, outcome FROM card_operations"
                            " WHERE facility = ? AND code = ? AND live = 1",
                            {static_cast<qlonglong>(facility), code})) {
        return std::nullopt;
    }
    if (!query.next()) return std::nullopt;
    return CodeHolder{query.value(0).toLongLong(), query.value(1).toString().toStdString(),
                      query.value(2).toString().toStdString(), HeldAs(query.value(3).toString())};
}

std::optional<int> SqlCardRegister::FreeCodeAfter(int64_t facility, int after) {
    // The held codes in order; the first gap above `after` is the code, else the first gap from 0.
    QSqlQuery query(connection_.Database());
    if (!connection_.Select(query,
                            "SELECT code FROM card_operations WHERE facility = ? AND live = 1"
                            " AND code IS NOT NULL ORDER BY code",
                            {static_cast<qlonglong>(facility)}, true)) {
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
        connection_.Problem() = "a reservation needs a facility and a code";
        return reservation;
    }
    if (!connection_.BeginWrite()) return reservation;
    QSqlDatabase db = connection_.Database();

    bool holds = true;
    QSqlQuery read(db);
    read.prepare(
        "SELECT id, uid, recorded_at, outcome FROM card_operations"
        " WHERE facility = ? AND code = ? AND live = 1");
    read.addBindValue(static_cast<qlonglong>(*entry.Facility));
    read.addBindValue(*entry.Code);
    if (!Exec(read, connection_.Problem())) {
        connection_.Failed(true);
        return reservation;
    }
    if (read.next()) {
        const CodeHolder holder{read.value(0).toLongLong(), read.value(1).toString().toStdString(),
                                read.value(2).toString().toStdString(),
                                HeldAs(read.value(3).toString())};
        read.finish();
        if (holder.Uid == entry.Uid) {
            holds = false;  // the card itself holds the code until the new write is confirmed
        } else if (replaceHolder == holder.Id && holder.Held != CodeHolder::State::Reserved) {
            // The operator chose to give the code away; a card being written right now keeps it.
            QSqlQuery release(db);
            release.prepare("UPDATE card_operations SET live = 0 WHERE id = ?");
            release.addBindValue(static_cast<qlonglong>(holder.Id));
            if (!Exec(release, connection_.Problem())) {
                connection_.Failed(true);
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
                           "?, ?, '') RETURNING id")
                       .arg(kColumns));
    BindOperation(insert, entry, identity_);
    insert.addBindValue(QString(kOutcomeReserved));
    insert.addBindValue(holds ? 1 : 0);
    if (!Exec(insert, connection_.Problem()) || !insert.next()) {
        // Another workstation reserved the code after our read: its row holds it now.
        connection_.Failed(true);
        if (auto holder = Holder(*entry.Facility, *entry.Code);
            holder && holder->Uid != entry.Uid) {
            reservation.Result = Reservation::Status::Held;
            reservation.Holder = *holder;
        }
        return reservation;
    }
    reservation.Id = insert.value(0).toLongLong();
    insert.finish();
    if (!connection_.CommitChange()) return reservation;
    reservation.Result = Reservation::Status::Reserved;
    return reservation;
}

std::optional<SqlCardRegister::Settlement> SqlCardRegister::ReadSettlement(int64_t id) {
    QSqlQuery read(connection_.Database());
    read.prepare("SELECT uid, outcome FROM card_operations WHERE id = ?");
    read.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(read, connection_.Problem())) return std::nullopt;
    if (!read.next()) {
        connection_.Problem() = "no record " + std::to_string(id);
        return std::nullopt;
    }
    Settlement found{read.value(0).toString(), read.value(1).toString().toStdString()};
    read.finish();
    return found;
}

bool SqlCardRegister::ConfirmCode(int64_t id) {
    if (!connection_.BeginWrite()) return false;
    QSqlDatabase db = connection_.Database();
    const auto record = ReadSettlement(id);
    if (!record) {
        connection_.Failed(true);
        return false;
    }
    if (record->Outcome == kOutcomeWritten) {
        Rollback(db);
        return true;
    }
    if (record->Outcome != kOutcomeReserved && record->Outcome != kOutcomeUnknown) {
        Rollback(db);
        connection_.Problem() = "record " + std::to_string(id) + " is " + record->Outcome;
        return false;
    }

    // The card now holds this number and no other.
    QSqlQuery earlier(db);
    earlier.prepare("UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1 AND id <> ?");
    earlier.addBindValue(record->Uid);
    earlier.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(earlier, connection_.Problem())) {
        connection_.Failed(true);
        return false;
    }
    // A card marked lost while its outcome was open keeps its code free; so does a card whose
    // code the operator has given to another card meanwhile.
    QSqlQuery written(db);
    written.prepare(
        "UPDATE card_operations SET outcome = ?, live = CASE WHEN removed_at IS NOT NULL"
        " OR EXISTS (SELECT 1 FROM"
        " card_operations o WHERE o.live = 1 AND o.facility = card_operations.facility"
        " AND o.code = card_operations.code AND o.id <> card_operations.id) THEN 0 ELSE 1 END"
        " WHERE id = ?");
    written.addBindValue(QString(kOutcomeWritten));
    written.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(written, connection_.Problem())) {
        connection_.Failed(true);
        return false;
    }
    return connection_.CommitChange();
}

bool SqlCardRegister::Settle(int64_t id, const char* outcome, const std::string& cardHolds) {
    if (!connection_.BeginWrite()) return false;
    QSqlDatabase db = connection_.Database();
    const auto record = ReadSettlement(id);
    if (!record) {
        connection_.Failed(true);
        return false;
    }
    const bool failing = outcome == std::string(kOutcomeFailed);
    if (record->Outcome == outcome || (!failing && record->Outcome != kOutcomeReserved)) {
        // A replay, or a mark that comes after the settlement: the register stays as it is.
        Rollback(db);
        return true;
    }
    if (record->Outcome != kOutcomeReserved && record->Outcome != kOutcomeUnknown) {
        Rollback(db);
        connection_.Problem() = "record " + std::to_string(id) + " is " + record->Outcome;
        return false;
    }
    QSqlQuery update(db);
    // Proven not written frees the code; unknown keeps it held for that card.
    update.prepare(QString("UPDATE card_operations SET outcome = ?, card_holds = ?%1 WHERE id = ?")
                       .arg(failing ? ", live = 0" : ""));
    update.addBindValue(QString(outcome));
    update.addBindValue(Q(cardHolds));
    update.addBindValue(static_cast<qlonglong>(id));
    if (!Exec(update, connection_.Problem())) {
        connection_.Failed(true);
        return false;
    }
    return connection_.CommitChange();
}

bool SqlCardRegister::FailCode(int64_t id, const std::string& cardHolds) {
    return Settle(id, kOutcomeFailed, cardHolds);
}

bool SqlCardRegister::MarkUnknown(int64_t id, const std::string& cardHolds) {
    return Settle(id, kOutcomeUnknown, cardHolds);
}

std::vector<OpenCode> SqlCardRegister::OpenCodes(const std::string& uid) {
    std::vector<OpenCode> codes;
    QSqlQuery query(connection_.Database());
    // Also the open records that no longer hold their code (the operator gave it away, or the
    // card's own earlier number holds it): only reading the card settles what it holds.
    if (!connection_.Select(query,
                            "SELECT id, facility, code, outcome, recorded_at FROM card_operations"
                            " WHERE uid = ? AND removed_at IS NULL AND outcome IN (?, ?)"
                            " AND code IS NOT NULL ORDER BY id",
                            {Q(uid), QString(kOutcomeReserved), QString(kOutcomeUnknown)}, true)) {
        return codes;
    }
    while (query.next()) {
        codes.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(),
                         query.value(2).toInt(), query.value(3).toString().toStdString(),
                         query.value(4).toString().toStdString()});
    }
    return codes;
}

bool SqlCardRegister::Record(const CardEntry& entry) {
    if (!connection_.BeginWrite()) return false;
    QSqlDatabase db = connection_.Database();
    const bool replaces = entry.Outcome == kOutcomeWritten && OverwritesWorkingBlock(entry.Kind);
    if (replaces) {
        QSqlQuery earlier(db);
        earlier.prepare("UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1");
        earlier.addBindValue(Q(entry.Uid));
        if (!Exec(earlier, connection_.Problem())) {
            connection_.Failed(true);
            return false;
        }
    }
    QSqlQuery insert(db);
    insert.prepare(QString("INSERT INTO card_operations (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?)")
                       .arg(kColumns));
    BindOperation(insert, entry, identity_);
    insert.addBindValue(Q(entry.Outcome));
    // What now fills the working block is the card's live row; codes are held only through
    // ReserveCode, so a row with a code recorded here holds none.
    insert.addBindValue(replaces && !entry.Code ? 1 : 0);
    insert.addBindValue(Q(entry.CardHolds));
    if (!Exec(insert, connection_.Problem())) {
        connection_.Failed(true);
        return false;
    }
    return connection_.CommitChange();
}

bool SqlCardRegister::MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) {
    if (kinds.empty()) return true;
    if (!connection_.BeginWrite()) return false;
    QString places;
    for (size_t i = 0; i < kinds.size(); ++i) places += i == 0 ? "?" : ", ?";
    QSqlQuery query(connection_.Database());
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
    if (!Exec(query, connection_.Problem())) {
        connection_.Failed(true);
        return false;
    }
    return connection_.CommitChange();
}

std::vector<RegisterRow> SqlCardRegister::Rows(const RegisterFilter& filter) {
    std::vector<RegisterRow> rows;
    QString sql =
        "SELECT id, recorded_at, workstation, user_name, kind, uid, facility, code, cell, mode,"
        " outcome, card_holds, live, removed_at FROM card_operations WHERE 1 = 1";
    QVariantList values;
    if (!filter.Uid.empty()) {
        sql += " AND uid LIKE ? ESCAPE '\\'";
        values << "%" + EscapeLike(filter.Uid) + "%";
    }
    if (filter.Facility) {
        sql += " AND facility = ?";
        values << static_cast<qlonglong>(*filter.Facility);
    }
    if (filter.Code) {
        sql += " AND code = ?";
        values << *filter.Code;
    }
    if (!filter.Kind.empty()) {
        sql += " AND kind = ?";
        values << Q(filter.Kind);
    }
    sql += " ORDER BY id DESC";
    if (filter.Limit > 0) sql += QString(" LIMIT %1").arg(filter.Limit);

    QSqlQuery query(connection_.Database());
    if (!connection_.Select(query, sql, values, true)) return rows;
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
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tessel

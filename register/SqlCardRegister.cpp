#include "register/SqlCardRegister.h"

#include <QDateTime>
#include <QVariant>
#include <algorithm>

#include "register/SqlSteps.h"

namespace tessel {

namespace {

// A new row: what was done to which card, when, where and by whom, and its outcome. The
// database user is the server's own word (PostgreSQL's session_user), never the program's.
QString InsertOperation(bool postgresql) {
    return QString(
               "INSERT INTO card_operations (kind, uid, facility, code, cell, mode, level,"
               " recorded_at, workstation, user_name, outcome, live, card_holds, working_block,"
               " database_user) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, %1)")
        .arg(postgresql ? "session_user" : "''");
}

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

QVariantList OperationValues(const CardEntry& entry, const RegisterIdentity& identity,
                             const std::string& outcome, bool live) {
    return {Q(entry.Kind),
            Q(entry.Uid),
            Optional(entry.Facility),
            Optional(entry.Code),
            entry.Cell,
            entry.Mode,
            Optional(entry.Level),
            Now(),
            Q(identity.Workstation),
            Q(identity.User),
            Q(outcome),
            live ? 1 : 0,
            Q(entry.CardHolds),
            Q(entry.WorkingBlock)};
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
    constexpr int kTries = 3;
    Reservation reservation;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        bool freedMeanwhile = false;
        reservation = TryReserve(entry, replaceHolder, freedMeanwhile);
        if (!freedMeanwhile) break;
    }
    return reservation;
}

CardRegister::Reservation SqlCardRegister::TryReserve(const CardEntry& entry,
                                                      std::optional<int64_t> replaceHolder,
                                                      bool& freedMeanwhile) {
    Reservation reservation;
    if (!entry.Facility || !entry.Code) {
        connection_.Problem() = "a reservation needs a facility and a code";
        return reservation;
    }
    if (!connection_.BeginWrite()) return reservation;
    QSqlDatabase db = connection_.Database();

    bool holds = true;
    QSqlQuery read(db);
    if (!connection_.Run(read,
                         "SELECT id, uid, recorded_at, outcome FROM card_operations"
                         " WHERE facility = ? AND code = ? AND live = 1",
                         {static_cast<qlonglong>(*entry.Facility), *entry.Code})) {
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
            if (!connection_.Run(release, "UPDATE card_operations SET live = 0 WHERE id = ?",
                                 {static_cast<qlonglong>(holder.Id)})) {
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
    CardEntry reserved = entry;
    reserved.CardHolds.clear();
    if (!connection_.Run(insert, InsertOperation(connection_.Postgresql()) + " RETURNING id",
                         OperationValues(reserved, identity_, kOutcomeReserved, holds))) {
        // Another workstation reserved the code after our read: its row holds it now, or it
        // has let the code go again since, and the code is free.
        const std::string refused = connection_.Problem();
        QSqlQuery now(connection_.Database());
        if (connection_.Select(now,
                               "SELECT id, uid, recorded_at, outcome FROM card_operations"
                               " WHERE facility = ? AND code = ? AND live = 1",
                               {static_cast<qlonglong>(*entry.Facility), *entry.Code})) {
            if (!now.next()) {
                freedMeanwhile = true;
            } else if (now.value(1).toString().toStdString() != entry.Uid) {
                reservation.Result = Reservation::Status::Held;
                reservation.Holder = {
                    now.value(0).toLongLong(), now.value(1).toString().toStdString(),
                    now.value(2).toString().toStdString(), HeldAs(now.value(3).toString())};
            }
        }
        connection_.Problem() = refused;
        return reservation;
    }
    if (!insert.next()) {
        connection_.Problem() = "the register gave no number for the new record";
        connection_.Failed(true);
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
    if (!connection_.Run(read, "SELECT uid, outcome FROM card_operations WHERE id = ?",
                         {static_cast<qlonglong>(id)})) {
        return std::nullopt;
    }
    if (!read.next()) {
        connection_.Problem() = "no record " + std::to_string(id);
        connection_.Failed(true);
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
    if (!record) return false;
    if (record->Outcome == kOutcomeWritten) {
        Rollback(db);
        return true;
    }
    if (record->Outcome != kOutcomeReserved && record->Outcome != kOutcomeUnknown) {
        Rollback(db);
        connection_.Problem() = "record " + std::to_string(id) + " is " + record->Outcome;
        return false;
    }

    // The card now holds this number and no other. A card marked lost while its outcome was
    // open keeps its code free; so does a card whose code the operator has given to another
    // card meanwhile.
    QSqlQuery earlier(db);
    QSqlQuery written(db);
    if (!connection_.Run(earlier,
                         "UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1"
                         " AND id <> ?",
                         {record->Uid, static_cast<qlonglong>(id)}) ||
        !connection_.Run(
            written,
            "UPDATE card_operations SET outcome = ?, live = CASE WHEN removed_at IS NOT NULL"
            " OR EXISTS (SELECT 1 FROM card_operations o WHERE o.live = 1"
            " AND o.facility = card_operations.facility AND o.code = card_operations.code"
            " AND o.id <> card_operations.id) THEN 0 ELSE 1 END WHERE id = ?",
            {QString(kOutcomeWritten), static_cast<qlonglong>(id)})) {
        return false;
    }
    return connection_.CommitChange();
}

bool SqlCardRegister::Settle(int64_t id, const char* outcome, const std::string& cardHolds) {
    if (!connection_.BeginWrite()) return false;
    QSqlDatabase db = connection_.Database();
    const auto record = ReadSettlement(id);
    if (!record) return false;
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
    // Proven not written frees the code; unknown keeps it held for that card.
    QSqlQuery update(db);
    if (!connection_.Run(
            update,
            QString("UPDATE card_operations SET outcome = ?, card_holds = ?%1 WHERE id = ?")
                .arg(failing ? ", live = 0" : ""),
            {QString(outcome), Q(cardHolds), static_cast<qlonglong>(id)})) {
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
                            "SELECT id, facility, code, outcome, recorded_at, working_block"
                            " FROM card_operations"
                            " WHERE uid = ? AND removed_at IS NULL AND outcome IN (?, ?)"
                            " AND code IS NOT NULL ORDER BY id",
                            {Q(uid), QString(kOutcomeReserved), QString(kOutcomeUnknown)}, true)) {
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
    if (!connection_.BeginWrite()) return false;
    QSqlDatabase db = connection_.Database();
    const bool replaces = entry.Outcome == kOutcomeWritten && OverwritesWorkingBlock(entry.Kind);
    QSqlQuery earlier(db);
    if (replaces && !connection_.Run(earlier,
                                     "UPDATE card_operations SET live = 0 WHERE uid = ?"
                                     " AND live = 1",
                                     {Q(entry.Uid)})) {
        return false;
    }
    // What now fills the working block is the card's live row; codes are held only through
    // ReserveCode, so a row with a code recorded here holds none.
    QSqlQuery insert(db);
    if (!connection_.Run(
            insert, InsertOperation(connection_.Postgresql()),
            OperationValues(entry, identity_, entry.Outcome, replaces && !entry.Code))) {
        return false;
    }
    return connection_.CommitChange();
}

bool SqlCardRegister::MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) {
    if (kinds.empty()) return true;
    if (!connection_.BeginWrite()) return false;
    QString places;
    QVariantList values{Now(), Q(uid), QString(kOutcomeWritten), QString(kOutcomeReserved),
                        QString(kOutcomeUnknown)};
    for (const std::string& kind : kinds) {
        places += places.isEmpty() ? "?" : ", ?";
        values << Q(kind);
    }
    // An open outcome goes too: the card is out of the installation whatever it holds.
    QSqlQuery query(connection_.Database());
    if (!connection_.Run(query,
                         QString("UPDATE card_operations SET live = 0, removed_at = ? WHERE uid = ?"
                                 " AND removed_at IS NULL AND outcome IN (?, ?, ?)"
                                 " AND kind IN (%1)")
                             .arg(places),
                         values)) {
        return false;
    }
    return connection_.CommitChange();
}

std::vector<RegisterRow> SqlCardRegister::Rows(const RegisterFilter& filter) {
    std::vector<RegisterRow> rows;
    QString sql =
        "SELECT id, recorded_at, workstation, user_name, kind, uid, facility, code, cell, mode,"
        " outcome, card_holds, live, removed_at, level, database_user, working_block"
        " FROM card_operations"
        " WHERE 1 = 1";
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
        if (!query.value(14).isNull()) row.Entry.Level = query.value(14).toInt();
        row.DatabaseUser = text(15);
        row.Entry.WorkingBlock = text(16);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tessel

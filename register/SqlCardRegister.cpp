#include "register/SqlCardRegister.h"

#include <QDateTime>
#include <QVariant>
#include <algorithm>

#include "register/RegisterChangeWatch.h"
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

// The end of a change that is a transaction of its own: the new record's number, and on
// PostgreSQL the notice to the other workstations, sent only if the change commits.
QString ReturningId(bool postgresql) {
    return postgresql ? QString(" RETURNING id, pg_notify('%1', '')").arg(kRegisterChannel)
                      : QString(" RETURNING id");
}

constexpr char kSelectHolder[] =
    "SELECT id, uid, recorded_at, outcome FROM card_operations"
    " WHERE facility = ? AND code = ? AND live = 1";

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

CodeHolder::State HeldAs(const QString& outcome) {
    if (outcome == kOutcomeWritten) return CodeHolder::State::Written;
    if (outcome == kOutcomeUnknown) return CodeHolder::State::Unknown;
    return CodeHolder::State::Reserved;
}

constexpr int kLastCode = 65535;

// A reserved or unknown record becomes written; it holds its code unless the card was marked
// lost while its outcome was open, or the operator has given the code to another card meanwhile.
constexpr char kConfirmCode[] =
    "UPDATE card_operations SET outcome = ?, live = CASE WHEN removed_at IS NOT NULL"
    " OR EXISTS (SELECT 1 FROM card_operations o WHERE o.live = 1"
    " AND o.facility = card_operations.facility AND o.code = card_operations.code"
    " AND o.id <> card_operations.id) THEN 0 ELSE 1 END WHERE id = ? AND outcome IN (?, ?)";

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

RegisterDone SqlCardRegister::EnsureOpen() {
    return connection_.EnsureOpen();
}

void SqlCardRegister::WatchChanges(std::function<void()> changed) {
    connection_.WatchChanges(std::move(changed));
}

RegisterResult<std::optional<int>> SqlCardRegister::HighestCode(int64_t facility) {
    const auto query =
        connection_.RunAlone("SELECT MAX(code) FROM card_operations WHERE facility = ?",
                             {static_cast<qlonglong>(facility)});
    if (!query) return query.Failure();
    if (!query->next() || query->value(0).isNull()) return std::nullopt;
    return query->value(0).toInt();
}

CodeHolder SqlCardRegister::HolderAt(const StatementRows& row) {
    return {row->value(0).toLongLong(), row->value(1).toString().toStdString(),
            row->value(2).toString().toStdString(), HeldAs(row->value(3).toString())};
}

RegisterResult<std::optional<CodeHolder>> SqlCardRegister::Holder(int64_t facility, int code) {
    const auto query =
        connection_.RunAlone(kSelectHolder, {static_cast<qlonglong>(facility), code});
    if (!query) return query.Failure();
    if (!query->next()) return std::nullopt;
    return HolderAt(query);
}

RegisterResult<std::optional<int>> SqlCardRegister::FreeCodeAfter(int64_t facility, int after) {
    // The held codes in order; the first gap above `after` is the code, else the first gap from 0.
    const auto query = connection_.RunAlone(
        "SELECT code FROM card_operations WHERE facility = ? AND live = 1"
        " AND code IS NOT NULL ORDER BY code",
        {static_cast<qlonglong>(facility)}, true);
    if (!query) return query.Failure();
    std::vector<int> held;
    while (query->next()) held.push_back(query->value(0).toInt());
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

RegisterResult<CardRegister::Reservation> SqlCardRegister::ReserveCode(
    const CardEntry& entry, std::optional<int64_t> replaceHolder) {
    if (!entry.Facility || !entry.Code) {
        return RegisterFailure{"a reservation needs a facility and a code"};
    }
    const auto free = ReserveFreeCode(entry);
    if (!free) return free.Failure();
    if (free.Value()) return Reservation{Reservation::Status::Reserved, *free.Value(), {}};
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
        bool freedMeanwhile = false;
        auto reservation = TryReserve(entry, replaceHolder, freedMeanwhile);
        if (!freedMeanwhile || attempt == kTries) return reservation;
    }
}

RegisterResult<std::optional<int64_t>> SqlCardRegister::ReserveFreeCode(const CardEntry& entry) {
    CardEntry reserved = entry;
    reserved.CardHolds.clear();
    auto insert =
        connection_.RunAlone(InsertOperation(connection_.Postgresql()) +
                                 " ON CONFLICT (facility, code) WHERE live = 1 DO NOTHING" +
                                 ReturningId(connection_.Postgresql()),
                             OperationValues(reserved, identity_, kOutcomeReserved, true));
    if (!insert) return insert.Failure();
    if (!insert->next()) return std::nullopt;  // held: the code's holder decides
    const int64_t id = insert->value(0).toLongLong();
    if (RegisterDone committed = insert.Complete(); !committed) {
        connection_.Failed(false);
        return committed.Failure();
    }
    return id;
}

RegisterResult<CardRegister::Reservation> SqlCardRegister::TryReserve(
    const CardEntry& entry, std::optional<int64_t> replaceHolder, bool& freedMeanwhile) {
    if (RegisterDone begun = connection_.BeginWrite(); !begun) {
        return begun.Failure();
    }
    QSqlDatabase db = connection_.Database();

    bool holds = true;
    auto read =
        connection_.Run(kSelectHolder, {static_cast<qlonglong>(*entry.Facility), *entry.Code});
    if (!read) return read.Failure();
    if (read->next()) {
        const CodeHolder holder = HolderAt(read);
        read.Finish();
        if (holder.Uid == entry.Uid) {
            holds = false;  // the card itself holds the code until the new write is confirmed
        } else if (replaceHolder == holder.Id && holder.Held != CodeHolder::State::Reserved) {
            // The operator chose to give the code away; a card being written right now keeps it.
            if (const auto released =
                    connection_.Run("UPDATE card_operations SET live = 0 WHERE id = ?",
                                    {static_cast<qlonglong>(holder.Id)});
                !released) {
                return released.Failure();
            }
        } else {
            Rollback(db);
            return Reservation{Reservation::Status::Held, 0, holder};
        }
    }

    CardEntry reserved = entry;
    reserved.CardHolds.clear();
    auto insert = connection_.Run(InsertOperation(connection_.Postgresql()) + " RETURNING id",
                                  OperationValues(reserved, identity_, kOutcomeReserved, holds));
    if (!insert) {
        // Another workstation reserved the code after our read: its row holds it now, or it
        // has let the code go again since, and the code is free.
        if (const auto now = connection_.RunAlone(
                kSelectHolder, {static_cast<qlonglong>(*entry.Facility), *entry.Code})) {
            if (!now->next()) {
                freedMeanwhile = true;
            } else if (now->value(1).toString().toStdString() != entry.Uid) {
                return Reservation{Reservation::Status::Held, 0, HolderAt(now)};
            }
        }
        return insert.Failure();
    }
    if (!insert->next()) {
        connection_.Failed(true);
        return RegisterFailure{"the register gave no number for the new record"};
    }
    const int64_t id = insert->value(0).toLongLong();
    insert.Finish();
    if (RegisterDone committed = connection_.CommitChange(); !committed) {
        return committed.Failure();
    }
    return Reservation{Reservation::Status::Reserved, id, {}};
}

RegisterResult<SqlCardRegister::Settlement> SqlCardRegister::ReadSettlement(int64_t id) {
    const auto read = connection_.Run("SELECT uid, outcome FROM card_operations WHERE id = ?",
                                      {static_cast<qlonglong>(id)});
    if (!read) return read.Failure();
    if (!read->next()) {
        connection_.Failed(true);
        return RegisterFailure{"no record " + std::to_string(id)};
    }
    return Settlement{read->value(0).toString(), read->value(1).toString().toStdString()};
}

RegisterDone SqlCardRegister::ConfirmCode(int64_t id) {
    // A card that held no other number, the usual case, is settled by one statement that is a
    // transaction of its own; the card that did is settled below.
    {
        auto confirmed = connection_.RunAlone(
            QString(kConfirmCode) +
                " AND NOT EXISTS (SELECT 1 FROM card_operations o WHERE o.uid = card_operations.uid"
                " AND o.live = 1 AND o.id <> card_operations.id)" +
                ReturningId(connection_.Postgresql()),
            {QString(kOutcomeWritten), static_cast<qlonglong>(id), QString(kOutcomeReserved),
             QString(kOutcomeUnknown)});
        if (!confirmed) return confirmed.Failure();
        if (confirmed->next()) {
            RegisterDone committed = confirmed.Complete();
            if (!committed) connection_.Failed(false);
            return committed;
        }
    }
    if (RegisterDone begun = connection_.BeginWrite(); !begun) return begun;
    QSqlDatabase db = connection_.Database();
    const auto record = ReadSettlement(id);
    if (!record) return record.Failure();
    if (record.Value().Outcome == kOutcomeWritten) {
        Rollback(db);
        return {};
    }
    if (record.Value().Outcome != kOutcomeReserved && record.Value().Outcome != kOutcomeUnknown) {
        Rollback(db);
        return RegisterFailure{"record " + std::to_string(id) + " is " + record.Value().Outcome};
    }

    // The card now holds this number and no other. A card marked lost while its outcome was
    // open keeps its code free; so does a card whose code the operator has given to another
    // card meanwhile.
    if (const auto others = connection_.Run(
            "UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1 AND id <> ?",
            {record.Value().Uid, static_cast<qlonglong>(id)});
        !others) {
        return others.Failure();
    }
    if (const auto confirmed =
            connection_.Run(kConfirmCode, {QString(kOutcomeWritten), static_cast<qlonglong>(id),
                                           QString(kOutcomeReserved), QString(kOutcomeUnknown)});
        !confirmed) {
        return confirmed.Failure();
    }
    return connection_.CommitChange();
}

RegisterDone SqlCardRegister::Settle(int64_t id, const char* outcome,
                                     const std::string& cardHolds) {
    if (RegisterDone begun = connection_.BeginWrite(); !begun) return begun;
    QSqlDatabase db = connection_.Database();
    const auto record = ReadSettlement(id);
    if (!record) return record.Failure();
    const std::string& was = record.Value().Outcome;
    const bool failing = outcome == std::string(kOutcomeFailed);
    if (was == outcome || (!failing && was != kOutcomeReserved)) {
        // A replay, or a mark that comes after the settlement: the register stays as it is.
        Rollback(db);
        return {};
    }
    if (was != kOutcomeReserved && was != kOutcomeUnknown) {
        Rollback(db);
        return RegisterFailure{"record " + std::to_string(id) + " is " + was};
    }
    // Proven not written frees the code; unknown keeps it held for that card.
    if (const auto settled = connection_.Run(
            QString("UPDATE card_operations SET outcome = ?, card_holds = ?%1 WHERE id = ?")
                .arg(failing ? ", live = 0" : ""),
            {QString(outcome), Q(cardHolds), static_cast<qlonglong>(id)});
        !settled) {
        return settled.Failure();
    }
    return connection_.CommitChange();
}

RegisterDone SqlCardRegister::FailCode(int64_t id, const std::string& cardHolds) {
    return Settle(id, kOutcomeFailed, cardHolds);
}

RegisterDone SqlCardRegister::MarkUnknown(int64_t id, const std::string& cardHolds) {
    return Settle(id, kOutcomeUnknown, cardHolds);
}

RegisterResult<std::vector<OpenCode>> SqlCardRegister::OpenCodes(const std::string& uid) {
    // Also the open records that no longer hold their code (the operator gave it away, or the
    // card's own earlier number holds it): only reading the card settles what it holds.
    const auto query = connection_.RunAlone(
        "SELECT id, facility, code, outcome, recorded_at, working_block FROM card_operations"
        " WHERE uid = ? AND removed_at IS NULL AND outcome IN (?, ?) AND code IS NOT NULL"
        " ORDER BY id",
        {Q(uid), QString(kOutcomeReserved), QString(kOutcomeUnknown)}, true);
    if (!query) return query.Failure();
    std::vector<OpenCode> codes;
    while (query->next()) {
        codes.push_back({query->value(0).toLongLong(), query->value(1).toLongLong(),
                         query->value(2).toInt(), query->value(3).toString().toStdString(),
                         query->value(4).toString().toStdString(),
                         query->value(5).toString().toStdString()});
    }
    return codes;
}

RegisterDone SqlCardRegister::Record(const CardEntry& entry) {
    if (RegisterDone begun = connection_.BeginWrite(); !begun) return begun;
    const bool replaces = entry.Outcome == kOutcomeWritten && OwnsWorkingBlock(entry.Kind);
    if (replaces) {
        if (const auto replaced = connection_.Run(
                "UPDATE card_operations SET live = 0 WHERE uid = ? AND live = 1", {Q(entry.Uid)});
            !replaced) {
            return replaced.Failure();
        }
    }
    // What now fills the working block is the card's live row; codes are held only through
    // ReserveCode, so a row with a code recorded here holds none.
    if (const auto inserted = connection_.Run(
            InsertOperation(connection_.Postgresql()),
            OperationValues(entry, identity_, entry.Outcome, replaces && !entry.Code));
        !inserted) {
        return inserted.Failure();
    }
    return connection_.CommitChange();
}

RegisterDone SqlCardRegister::MarkRemoved(const std::string& uid,
                                          const std::vector<std::string>& kinds) {
    if (kinds.empty()) return {};
    if (RegisterDone begun = connection_.BeginWrite(); !begun) return begun;
    QString places;
    QVariantList values{Now(), Q(uid), QString(kOutcomeWritten), QString(kOutcomeReserved),
                        QString(kOutcomeUnknown)};
    for (const std::string& kind : kinds) {
        places += places.isEmpty() ? "?" : ", ?";
        values << Q(kind);
    }
    // An open outcome goes too: the card is out of the installation whatever it holds.
    if (const auto removed = connection_.Run(
            QString("UPDATE card_operations SET live = 0, removed_at = ? WHERE uid = ?"
                    " AND removed_at IS NULL AND outcome IN (?, ?, ?) AND kind IN (%1)")
                .arg(places),
            values);
        !removed) {
        return removed.Failure();
    }
    return connection_.CommitChange();
}

RegisterResult<std::vector<RegisterRow>> SqlCardRegister::Rows(const RegisterFilter& filter) {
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

    const auto query = connection_.RunAlone(sql, values, true);
    if (!query) return query.Failure();
    std::vector<RegisterRow> rows;
    const auto text = [&query](int column) {
        return query->value(column).toString().toStdString();
    };
    while (query->next()) {
        RegisterRow row;
        row.Id = query->value(0).toLongLong();
        row.Time = text(1);
        row.Workstation = text(2);
        row.User = text(3);
        row.Entry.Kind = text(4);
        row.Entry.Uid = text(5);
        if (!query->value(6).isNull()) row.Entry.Facility = query->value(6).toLongLong();
        if (!query->value(7).isNull()) row.Entry.Code = query->value(7).toInt();
        row.Entry.Cell = query->value(8).toInt();
        row.Entry.Mode = query->value(9).toInt();
        row.Entry.Outcome = text(10);
        row.Entry.CardHolds = text(11);
        row.Live = query->value(12).toInt() == 1;
        row.Removed = !query->value(13).isNull();
        row.RemovedTime = text(13);
        if (!query->value(14).isNull()) row.Entry.Level = query->value(14).toInt();
        row.DatabaseUser = text(15);
        row.Entry.WorkingBlock = text(16);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tessel

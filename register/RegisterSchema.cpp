#include "register/RegisterSchema.h"

#include <QStringList>
#include <QVariant>

#include "register/SqlSteps.h"

namespace tessel {

namespace {

// Any constant: the lock that lets one workstation at a time create or migrate the tables.
constexpr qint64 kMigrationLock = 0x7e55e1;

// Version 1: one row per operation, nothing held.
QStringList Version1(bool postgresql) {
    const QString id = postgresql ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY";
    return {
        "CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version (version) VALUES (1)",
        "CREATE TABLE card_operations ("
        " id " +
            id +
            ","
            " kind TEXT NOT NULL,"
            " uid TEXT NOT NULL,"
            " facility BIGINT,"
            " code INTEGER,"
            " cell INTEGER NOT NULL,"
            " mode INTEGER NOT NULL,"
            " recorded_at TEXT NOT NULL,"
            " workstation TEXT NOT NULL,"
            " user_name TEXT NOT NULL,"
            " outcome TEXT NOT NULL)",
    };
}

// Version 2: live cards hold their codes under a uniqueness rule, removed cards stay marked,
// failures say what the card holds. Of the cards that version 1 recorded with one code, the
// newest holds it, and each card holds only its newest number.
QStringList Version2() {
    return {
        "ALTER TABLE card_operations ADD COLUMN live INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE card_operations ADD COLUMN removed_at TEXT",
        "ALTER TABLE card_operations ADD COLUMN card_holds TEXT NOT NULL DEFAULT ''",
        "UPDATE card_operations SET live = 1 WHERE id IN (SELECT MAX(id) FROM card_operations"
        " WHERE kind IN ('working', 'uid', 'init-system-reader') AND outcome = 'written'"
        " GROUP BY uid)",
        "UPDATE card_operations SET live = 0 WHERE live = 1 AND code IS NOT NULL AND id <"
        " (SELECT MAX(o.id) FROM card_operations o WHERE o.live = 1"
        " AND o.facility = card_operations.facility AND o.code = card_operations.code)",
        "CREATE UNIQUE INDEX live_codes ON card_operations (facility, code) WHERE live = 1",
        "CREATE INDEX facility_codes ON card_operations (facility, code)",
        "CREATE INDEX card_uids ON card_operations (uid)",
        "UPDATE schema_version SET version = 2",
    };
}

// Version 3: the level a personalisation reached, the database user who recorded a row, and the
// working block a numbered card's write meant to leave, so that reading the card settles an open
// outcome.
QStringList Version3() {
    return {
        "ALTER TABLE card_operations ADD COLUMN level INTEGER",
        "ALTER TABLE card_operations ADD COLUMN database_user TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE card_operations ADD COLUMN working_block TEXT NOT NULL DEFAULT ''",
        "UPDATE schema_version SET version = 3",
    };
}

bool RunAll(QSqlDatabase& db, const QStringList& statements, std::string& problem) {
    for (const QString& statement : statements)
        if (!Exec(db, statement, problem)) return false;
    return true;
}

// 0 when the register has no tables yet.
bool ReadVersion(QSqlDatabase& db, bool postgresql, int& version, std::string& problem) {
    QSqlQuery exists(db);
    if (!Exec(exists,
              postgresql ? "SELECT to_regclass('schema_version') IS NOT NULL"
                         : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"
                           " AND name = 'schema_version'",
              {}, problem)) {
        return false;
    }
    if (!exists.next() || !exists.value(0).toBool()) {
        version = 0;
        return true;
    }
    QSqlQuery read(db);
    if (!Exec(read, "SELECT MAX(version) FROM schema_version", {}, problem)) return false;
    version = read.next() ? read.value(0).toInt() : 0;
    return true;
}

bool Migrate(QSqlDatabase& db, bool postgresql, std::string& problem) {
    if (postgresql) {
        QSqlQuery lock(db);
        if (!Exec(lock, "SELECT pg_advisory_xact_lock(?)", {kMigrationLock}, problem)) return false;
    }
    int version = 0;
    if (!ReadVersion(db, postgresql, version, problem)) return false;
    if (version > kRegisterSchemaVersion) {
        problem = "the register has schema version " + std::to_string(version) +
                  ", newer than this program's " + std::to_string(kRegisterSchemaVersion);
        return false;
    }
    if (version < 1 && !RunAll(db, Version1(postgresql), problem)) return false;
    if (version < 2 && !RunAll(db, Version2(), problem)) return false;
    if (version < 3 && !RunAll(db, Version3(), problem)) return false;
    return true;
}

}  // namespace

bool MigrateRegister(QSqlDatabase& db, bool postgresql, std::string& problem) {
    if (!Begin(db, postgresql, problem)) return false;
    if (!Migrate(db, postgresql, problem)) {
        Rollback(db);
        return false;
    }
    return Exec(db, "COMMIT", problem);
}

}  // namespace tessel

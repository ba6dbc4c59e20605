#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <string>

namespace tessel {

// Prepares, binds and runs one statement; on failure puts the engine's message into problem.
// Preparing may fail already (PostgreSQL waits for a lock there), and then its message is the
// one that says why.
inline bool Exec(QSqlQuery& query, const QString& statement, const QVariantList& values,
                 std::string& problem) {
    if (!query.prepare(statement)) {
        problem = query.lastError().text().toStdString();
        return false;
    }
    for (const QVariant& value : values) query.addBindValue(value);
    if (query.exec()) return true;
    problem = query.lastError().text().toStdString();
    return false;
}

inline bool Exec(QSqlDatabase& db, const QString& statement, std::string& problem) {
    QSqlQuery query(db);
    if (query.exec(statement)) return true;
    problem = query.lastError().text().toStdString();
    return false;
}

// SQLite takes its write lock at the start, so that two processes never both read and then both
// wait for each other's lock; PostgreSQL lets its unique index settle races.
inline bool Begin(QSqlDatabase& db, bool postgresql, std::string& problem) {
    return Exec(db, postgresql ? "BEGIN" : "BEGIN IMMEDIATE", problem);
}

inline void Rollback(QSqlDatabase& db) {
    std::string ignored;
    Exec(db, "ROLLBACK", ignored);
}

}  // namespace tessel

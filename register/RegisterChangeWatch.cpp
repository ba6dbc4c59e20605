#include "register/RegisterChangeWatch.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tessel {

namespace {

constexpr int kPollMs = 500;
constexpr qint64 kReopenEveryMs = 5000;

}  // namespace

RegisterChangeWatch::RegisterChangeWatch(const QString& connection, bool postgresql,
                                         std::function<void()> changed, std::function<void()> tick)
    : connection_(connection), postgresql_(postgresql), changed_(std::move(changed)) {
    if (postgresql_) {
        // The driver object outlives closing and opening the connection: connect once.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (QSqlDriver* driver = db.driver()) {
            QObject::connect(
                driver, &QSqlDriver::notification, &poll_,
                [this](const QString& name, QSqlDriver::NotificationSource source,
                       const QVariant&) {
                    if (name == kRegisterChannel && source == QSqlDriver::OtherSource) {
                        changed_();
                    }
                });
        }
    }
    QObject::connect(&poll_, &QTimer::timeout, &poll_, std::move(tick));
    poll_.start(kPollMs);
}

bool RegisterChangeWatch::Attach(std::string& problem) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (postgresql_) {
        if (db.driver()->subscribeToNotification(kRegisterChannel)) return true;
        problem = "cannot listen for the register's changes: " +
                  db.driver()->lastError().text().toStdString();
        return false;
    }
    dataVersion_ = ReadDataVersion();
    if (dataVersion_) return true;
    problem = "cannot read the register's data version: " + db.lastError().text().toStdString();
    return false;
}

std::optional<qint64> RegisterChangeWatch::ReadDataVersion() {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    if (!query.exec("PRAGMA data_version") || !query.next()) return std::nullopt;
    return query.value(0).toLongLong();
}

bool RegisterChangeWatch::DataVersionMoved() {
    const std::optional<qint64> now = ReadDataVersion();
    if (!now || now == dataVersion_) return false;
    dataVersion_ = now;
    return true;
}

bool RegisterChangeWatch::ReopenDue() {
    if (lastReopen_.isValid() && lastReopen_.elapsed() < kReopenEveryMs) return false;
    lastReopen_.start();
    return true;
}

}  // namespace tessel

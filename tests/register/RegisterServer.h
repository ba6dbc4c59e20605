#pragma once

#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "register/PostgresqlConnection.h"
#include "register/RegisterLocation.h"
#include "register/SqliteConnection.h"

namespace tessel::test {

// The PostgreSQL server that scripts/test.sh starts, named by TESSEL_TEST_POSTGRESQL. The test
// run sets TESSEL_REQUIRE_POSTGRESQL too, so that a missing server fails there instead of
// skipping.
inline std::optional<std::string> PostgresqlUrl() {
    const char* url = std::getenv("TESSEL_TEST_POSTGRESQL");
    if (url && *url) return std::string(url);
    return std::nullopt;
}
inline bool PostgresqlRequired() {
    const char* required = std::getenv("TESSEL_REQUIRE_POSTGRESQL");
    return required && *required && std::string(required) != "0";
}

// A connection of the test's own, for looking under the register's API.
class RawConnection {
  public:
    RawConnection(const RegisterLocation& location) {
        if (location.Kind == RegisterLocation::Engine::Postgresql) {
            std::vector<std::pair<std::string, std::string>> settings = {
                {"host", location.Host},
                {"port", std::to_string(location.Port)},
                {"dbname", location.Database}};
            if (!location.User.empty()) settings.emplace_back("user", location.User);
            db_ = PostgresqlConnection::Open(settings, 60000, Problem);
        } else {
            db_ = SqliteConnection::Open(location.SqliteFile, 5000, Problem);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Exec(const QString& statement) {
        if (!db_) return false;
        if (db_->Execute(statement.toStdString())) return true;
        Problem = db_->Message();
        return false;
    }
    // The first column of the first row as text, invalid when there is none or it is null.
    QVariant Value(const QString& statement) {
        SqlStatement* query = db_ ? db_->Prepared(statement.toStdString()) : nullptr;
        if (!query || !query->Run({})) {
            if (db_) Problem = db_->Message();
            return {};
        }
        QVariant value;
        if (query->Next() && !query->IsNull(0)) value = QString::fromStdString(query->Text(0));
        query->Reset();
        return value;
    }

    std::string Problem;

  private:
    std::unique_ptr<SqlConnection> db_;
};

// A register of its own for one test: a SQLite file in a scratch folder, or a database made
// for it on the PostgreSQL server and dropped afterwards.
class ScratchRegister {
  public:
    explicit ScratchRegister(bool postgresql) : postgresql_(postgresql) {}
    ~ScratchRegister() {
        if (name_.empty()) return;
        RawConnection admin(server_);
        admin.Exec(QString::fromStdString("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"));
    }
    ScratchRegister(const ScratchRegister&) = delete;
    ScratchRegister& operator=(const ScratchRegister&) = delete;

    // Empty with a reason when the server is not there.
    std::optional<RegisterLocation> Create(std::string& problem) {
        if (!postgresql_) {
            RegisterLocation location;
            location.SqliteFile = dir_.filePath("register.sqlite").toStdString();
            return location;
        }
        const auto url = PostgresqlUrl();
        if (!url) {
            problem = "TESSEL_TEST_POSTGRESQL is not set";
            return std::nullopt;
        }
        auto server = ParseRegisterDatabase(*url, "", problem);
        if (!server) return std::nullopt;
        const std::string name =
            "register_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        RawConnection admin(*server);
        if (!admin.Problem.empty() ||
            !admin.Exec(QString::fromStdString("CREATE DATABASE " + name))) {
            problem = admin.Problem;
            return std::nullopt;
        }
        server_ = *server;
        name_ = name;
        RegisterLocation location = *server;
        location.Database = name_;
        return location;
    }

    QString Folder() const { return dir_.path(); }

  private:
    bool postgresql_;
    QTemporaryDir dir_;
    RegisterLocation server_;
    std::string name_;
};

// A PostgreSQL server of the test's own (scripts/pg-cluster.sh), for stopping it under the
// register without disturbing the tests that share the suite's server.
class OwnServer {
  public:
    // tcp: it listens on 127.0.0.1 too, at the same port.
    explicit OwnServer(bool tcp = false) : tcp_(tcp) {
        const auto url = Run("start");
        if (url) {
            url_ = url->trimmed().toStdString();
            location_ = ParseRegisterDatabase(url_, "", Problem);
        }
    }
    ~OwnServer() {
        Thaw();
        Run("stop");
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const std::optional<RegisterLocation>& Location() const { return location_; }
    const std::string& Url() const { return url_; }
    // Where the server writes its log.
    QString LogFile() const { return dir_.filePath("server.log"); }
    // Stops at once, as a failing server does; then starts again on the same data.
    bool Crash() { return Run("crash").has_value(); }
    bool Resume() { return Run("resume").has_value(); }
    // The postmaster and every backend stop where they are, as a hung host would, and go on.
    void Freeze() {
        frozen_ = Processes();
        for (qint64 pid : frozen_) kill(static_cast<pid_t>(pid), SIGSTOP);
    }
    void Thaw() {
        for (qint64 pid : frozen_) kill(static_cast<pid_t>(pid), SIGCONT);
        frozen_.clear();
    }

    std::string Problem;

  private:
    // The script's output; empty with a problem when it failed.
    std::optional<QString> Run(const QString& command) {
        QProcess script;
        if (tcp_) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("PG_LISTEN", "127.0.0.1");
            script.setProcessEnvironment(environment);
        }
        script.start("bash", {PG_CLUSTER_SCRIPT, command, dir_.path()});
        if (!script.waitForFinished(60000) || script.exitCode() != 0) {
            Problem = "pg-cluster.sh " + command.toStdString() + ": " +
                      script.readAllStandardError().toStdString();
            return std::nullopt;
        }
        return QString::fromUtf8(script.readAllStandardOutput());
    }

    QList<qint64> Processes() const {
        QFile pidFile(dir_.filePath("data/postmaster.pid"));
        if (!pidFile.open(QIODevice::ReadOnly)) return {};
        const qint64 postmaster = pidFile.readLine().trimmed().toLongLong();
        QList<qint64> pids{postmaster};
        QProcess children;
        children.start("pgrep", {"-P", QString::number(postmaster)});
        children.waitForFinished();
        for (const QByteArray& line : children.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty()) pids.append(line.trimmed().toLongLong());
        return pids;
    }

    bool tcp_;
    QTemporaryDir dir_;
    std::string url_;
    std::optional<RegisterLocation> location_;
    QList<qint64> frozen_;
};

// What a PostgreSQL server logs of the statements its clients send, for the databases set to
// `log_statement = 'all'`. Each logged statement is one message from the client and one wait for
// the server's answer: a round trip.
class StatementLog {
  public:
    explicit StatementLog(QString file) : file_(std::move(file)) { Mark(); }

    // Logs every statement of the sessions opened from now on to the database.
    static bool LogEveryStatement(const RegisterLocation& server, const std::string& database,
                                  std::string& problem) {
        RawConnection admin(server);
        if (admin.Problem.empty() &&
            admin.Exec(QString::fromStdString("ALTER DATABASE " + database +
                                              " SET log_statement = 'all'"))) {
            return true;
        }
        problem = admin.Problem;
        return false;
    }

    // The statements logged from now on count.
    void Mark() { from_ = QFileInfo(file_).size(); }
    // The statements logged since the mark, each with the lines that go with it: the rest of a
    // statement of several lines, and the prepared statement that an EXECUTE runs.
    QStringList Statements() const {
        QFile log(file_);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(from_)) return {};
        QStringList statements;
        bool inStatement = false;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.contains("LOG:  statement: ") || line.contains("LOG:  execute ")) {
                statements << QString::fromUtf8(line);
                inStatement = true;
            } else if (inStatement &&
                       (line.startsWith('\t') || line.contains("DETAIL:  prepare: "))) {
                statements.last() += '\n' + QString::fromUtf8(line);
            } else {
                inStatement = false;
            }
        }
        return statements;
    }

  private:
    QString file_;
    qint64 from_ = 0;
};

}  // namespace tessel::test

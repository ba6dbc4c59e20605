#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

namespace tessel {

// The PostgreSQL channel that every writing transaction of the register notifies.
inline constexpr char kRegisterChannel[] = "tessel_register";

// Tells the thread that owns a register's connection that another connection (another program
// or workstation) committed a change: PostgreSQL delivers the channel's notifications through
// the driver's socket notifier; SQLite's data version is polled every half second. Commits made
// on the watched connection itself are not reported: the owner knows them already. The owner
// thread runs an event loop; `tick` is the owner's upkeep on every poll.
class RegisterChangeWatch {
  public:
    RegisterChangeWatch(const QString& connection, bool postgresql, std::function<void()> changed,
                        std::function<void()> tick);
    RegisterChangeWatch(const RegisterChangeWatch&) = delete;
    RegisterChangeWatch& operator=(const RegisterChangeWatch&) = delete;

    // After every opening of the connection: listens on it again (a new connection knows no
    // LISTEN of the old one), or takes its data version.
    bool Attach(std::string& problem);
    // SQLite: whether another connection committed since the last look.
    bool DataVersionMoved();
    // A lost connection is opened again at most this often.
    bool ReopenDue();
    void Changed() { changed_(); }

  private:
    std::optional<qint64> ReadDataVersion();

    QString connection_;
    bool postgresql_;
    std::function<void()> changed_;
    QTimer poll_;
    QElapsedTimer lastReopen_;
    std::optional<qint64> dataVersion_;
};

}  // namespace tessel

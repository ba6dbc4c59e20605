#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "register/RegisterConnection.h"
#include "register/RegisterIdentity.h"
#include "register/RegisterLocation.h"
#include "station/CardRegister.h"

namespace tessel {

// The register on Qt SQL: SQLite or PostgreSQL. Every call is one transaction on the
// register's own connection, used by one thread; the usual cases are a single statement.
class SqlCardRegister : public CardRegister {
  public:
    SqlCardRegister(RegisterLocation location, RegisterIdentity identity);
    // A register that the settings name wrongly: it refuses every call with this reason.
    SqlCardRegister(RegisterIdentity identity, std::string refusal);
    ~SqlCardRegister() override;
    SqlCardRegister(const SqlCardRegister&) = delete;
    SqlCardRegister& operator=(const SqlCardRegister&) = delete;

    const RegisterLocation& Location() const { return connection_.Location(); }

    // Calls `changed` soon after another connection (another program or workstation) commits a
    // change to the register (PostgreSQL: within moments; SQLite: within half a second); this
    // instance's own commits are not reported. Also called once the watch has opened a lost
    // connection again (what happened meanwhile is not known), and when a SQLite file was
    // removed or replaced (EnsureOpen says so). Called on the thread that uses this register,
    // which runs an event loop; `changed` runs there too. Opening a lost connection again
    // happens on that thread, at most every 5 s, and may take up to the connect timeout.
    void WatchChanges(std::function<void()> changed);

    RegisterDone EnsureOpen() override;
    RegisterResult<std::optional<int>> HighestCode(int64_t facility) override;
    RegisterResult<std::optional<int>> FreeCodeAfter(int64_t facility, int after) override;
    RegisterResult<std::optional<CodeHolder>> Holder(int64_t facility, int code) override;
    RegisterResult<Reservation> ReserveCode(
        const CardEntry& entry, std::optional<int64_t> replaceHolder = std::nullopt) override;
    RegisterDone ConfirmCode(int64_t id) override;
    RegisterDone FailCode(int64_t id, const std::string& cardHolds) override;
    RegisterDone MarkUnknown(int64_t id, const std::string& cardHolds) override;
    RegisterResult<std::vector<OpenCode>> OpenCodes(const std::string& uid) override;
    RegisterDone Record(const CardEntry& entry) override;
    RegisterDone MarkRemoved(const std::string& uid,
                             const std::vector<std::string>& kinds) override;
    RegisterResult<std::vector<RegisterRow>> Rows(const RegisterFilter& filter) override;

  private:
    // The usual reservation, of a code that no live card holds, in one statement that is a
    // transaction of its own: the reserved record, or none when the code is held and the full
    // reservation decides.
    RegisterResult<std::optional<int64_t>> ReserveFreeCode(const CardEntry& entry);
    // One try at a reservation; freedMeanwhile when another workstation held the code at the
    // insert and let it go before it could be named, so that a new try may get it.
    RegisterResult<Reservation> TryReserve(const CardEntry& entry,
                                           std::optional<int64_t> replaceHolder,
                                           bool& freedMeanwhile);
    struct Settlement {
        QString Uid;
        std::string Outcome;
    };
    // Record id inside the running transaction; a failure has ended the transaction.
    RegisterResult<Settlement> ReadSettlement(int64_t id);
    // Marks a reserved or unknown record failed or unknown; replays change nothing.
    RegisterDone Settle(int64_t id, const char* outcome, const std::string& cardHolds);

    static CodeHolder HolderAt(const StatementRows& row);

    RegisterIdentity identity_;
    RegisterConnection connection_;
};

// The register that the settings' [register] entries name, else the SQLite file given.
std::unique_ptr<SqlCardRegister> ConfiguredRegister(const std::string& database,
                                                    const std::string& passwordFile,
                                                    const std::string& defaultSqliteFile);

}  // namespace tessel

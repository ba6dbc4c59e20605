#pragma once

#include <QString>
#include <memory>
#include <string>

#include "issue/CardRegister.h"
#include "register/RegisterLocation.h"

namespace tessel {

// Who records: the workstation's host name and the user signed in to it.
struct RegisterIdentity {
    std::string Workstation;
    std::string User;
};
RegisterIdentity CurrentIdentity();

// The register on Qt SQL: SQLite or PostgreSQL. Opened lazily and again after a lost
// connection; every call is one transaction on the calling thread's connection.
class SqlCardRegister : public CardRegister {
  public:
    SqlCardRegister(RegisterLocation location, RegisterIdentity identity);
    // A register that the settings name wrongly: it refuses every call with this reason.
    SqlCardRegister(RegisterIdentity identity, std::string refusal);
    ~SqlCardRegister() override;
    SqlCardRegister(const SqlCardRegister&) = delete;
    SqlCardRegister& operator=(const SqlCardRegister&) = delete;

    const RegisterLocation& Location() const { return location_; }

    bool EnsureOpen() override;
    std::string Problem() const override { return problem_; }
    std::optional<int> HighestCode(int64_t facility) override;
    std::optional<int> FreeCodeAfter(int64_t facility, int after) override;
    std::optional<CodeHolder> Holder(int64_t facility, int code) override;
    Reservation ReserveCode(const CardEntry& entry,
                            std::optional<int64_t> replaceHolder = std::nullopt) override;
    bool ConfirmCode(int64_t id) override;
    bool FailCode(int64_t id, const std::string& cardHolds) override;
    bool MarkUnknown(int64_t id, const std::string& cardHolds) override;
    std::vector<OpenCode> OpenCodes(const std::string& uid) override;
    bool Record(const CardEntry& entry) override;
    bool MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) override;
    std::vector<RegisterRow> Rows(const RegisterFilter& filter) override;

  private:
    bool Open();
    void Close();
    // Ends a failed call: rolls back, keeps the engine's message, and drops a lost connection so
    // that the next call opens it again.
    void Failed(bool inTransaction);
    bool Commit();
    // The outcome of record id, or empty when there is none (or it could not be read).
    std::optional<std::string> OutcomeOf(int64_t id);

    RegisterLocation location_;
    RegisterIdentity identity_;
    QString connection_;
    bool postgresql_;
    bool open_ = false;
    std::string problem_;
    std::string refusal_;
};

// The register that the settings' [register] entries name, else the SQLite file given.
std::unique_ptr<SqlCardRegister> ConfiguredRegister(const std::string& database,
                                                    const std::string& passwordFile,
                                                    const std::string& defaultSqliteFile);

}  // namespace tessel

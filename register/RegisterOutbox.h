#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "station/CardRegister.h"

namespace tessel {

// A call that settles what was done to a card. Never a key: none of these calls carries one.
struct Settlement {
    enum class Call { Confirm, Fail, MarkUnknown, Record, MarkRemoved };
    Call What = Call::Confirm;
    int64_t Id = 0;                  // Confirm, Fail, MarkUnknown
    std::string CardHolds;           // Fail, MarkUnknown
    CardEntry Entry;                 // Record
    std::string Uid;                 // MarkRemoved
    std::vector<std::string> Kinds;  // MarkRemoved

    static Settlement Confirm(int64_t id);
    static Settlement Fail(int64_t id, const std::string& cardHolds);
    static Settlement MarkUnknown(int64_t id, const std::string& cardHolds);
    static Settlement Record(const CardEntry& entry);
    static Settlement MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds);

    // Makes the call: done when the register took it.
    RegisterDone ApplyTo(CardRegister& cards) const;
};

// Settlements that the register could not take, kept in a small local file until it can. Each
// entry is written and synced before Keep returns, so that a crash or a power cut loses none.
// Entries name the register they belong to: a program started later against another register
// leaves them alone. Safe to use from several threads; no register call is made under its lock.
class RegisterOutbox {
  public:
    RegisterOutbox(std::string path, std::string registerName);

    // Reads what earlier runs left. A damaged file keeps its readable entries; the file as it
    // was is copied beside it (".damaged") and Problem() says so.
    void Load();

    // Appends the settlement; false with the reason when the file cannot be written. The number
    // names the entry for Drop.
    bool Keep(const Settlement& settlement, std::string& problem, uint64_t* number = nullptr);
    // Removes an entry that the register took after all; false when the file cannot be written.
    bool Drop(uint64_t number);

    // Gives this register's entries to it in their order, removing each one it takes; stops at
    // the first one it does not take, refused with the register's reason, or when the file
    // cannot be written (Problem and Pending say so).
    RegisterDone Replay(CardRegister& cards);

    // This register's entries still waiting.
    size_t Pending() const;
    // Why the file could not be read or written; empty while it can.
    std::string Problem() const;
    const std::string& Path() const { return path_; }

  private:
    struct Entry {
        uint64_t Number = 0;
        std::string Register;
        Settlement What;
    };
    // Replaces the file with these entries, synced; keeps the reason of a failure for Problem.
    bool Save(const std::vector<Entry>& entries, std::string& problem);
    bool Write(const std::vector<Entry>& entries, std::string& problem);
    bool Ours(const Entry& entry) const { return entry.Register == register_; }

    const std::string path_;
    const std::string register_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    uint64_t lastNumber_ = 0;
    std::string damage_;        // what Load found
    std::string writeProblem_;  // why the last write failed
};

}  // namespace tessel

#pragma once

#include <cstdint>
#include <memory>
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
// leaves them alone.
//
// Several programs of one machine may share the file. Every change re-reads it under a lock that
// binds them all and touches only this program's entries, so none loses another's. Each program
// gives the register its own entries; those of a program that ended are taken over by the next
// one of their register that replays. Safe to use from several threads; no register call is made
// under its locks.
class RegisterOutbox {
  public:
    RegisterOutbox(std::string path, std::string registerName);
    ~RegisterOutbox();

    // Reads what earlier runs left. A damaged file keeps its readable entries; the file as it
    // was is copied beside it (".damaged") and Problem() says so.
    void Load();

    // Appends the settlement; false with the reason when the file cannot be written. The number
    // names the entry for Drop.
    bool Keep(const Settlement& settlement, std::string& problem, uint64_t* number = nullptr);
    // Removes an entry that the register took after all; false when the file cannot be written.
    bool Drop(uint64_t number);

    // Gives this register's entries to it in their order, removing each one once it took it;
    // stops at the first one it does not take, refused with the register's reason, or when the
    // file cannot be written (Problem and Pending say so). Entries of another program that is
    // still running are its own to give.
    RegisterDone Replay(CardRegister& cards);

    // This register's entries still waiting, as the file held them when last read.
    size_t Pending() const;
    // Why the file could not be read or written; empty while it can.
    std::string Problem() const;
    const std::string& Path() const { return path_; }

  private:
    struct Entry {
        uint64_t Number = 0;
        std::string Program;  // who keeps it; empty in files of programs that did not share
        std::string Register;
        Settlement What;
    };
    struct Running;

    // Re-reads the file under its lock, lets change edit the entries and writes them back when
    // it says it changed them. False with the reason when the file cannot be read or written.
    template <class Change>
    bool Update(Change change, std::string& problem);
    // Reads the file, copying it aside when it is damaged; false with the reason when it cannot.
    bool Read(std::vector<Entry>& entries, std::string& problem);
    // Marks this program as running for the others, from its first entry on.
    bool Run(std::string& problem);
    // Takes over this register's entries whose programs ended, under new numbers; true when
    // there were any.
    bool TakeOver(std::vector<Entry>& entries);
    bool Ours(const Entry& entry) const { return entry.Register == register_; }
    std::string LockPath() const { return path_ + ".lock"; }
    // The entries as the file holds them now; a write clears the reason of an earlier failure.
    void Remember(std::vector<Entry> entries, bool written);
    // The reason of a failed change, kept for Problem.
    std::string Unwritable(const std::string& why);

    const std::string path_;
    const std::string register_;
    std::mutex files_;  // this object's reads and writes of the file, one at a time
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;  // as last read
    std::shared_ptr<Running> running_;
    std::string damage_;        // what Load found
    std::string writeProblem_;  // why the last write failed
};

}  // namespace tessel

#include "register/RegisterOutbox.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "register/OutboxFile.h"

namespace tessel {

namespace {

using Json = nlohmann::json;

// Names in the file; stored, so they never change.
constexpr const char* kCallNames[] = {"confirm", "fail", "mark-unknown", "record", "mark-removed"};

// The lock file's bytes: the file's own lock, then one for each running program, then one for
// each register's replay. A name shares its byte with another only by chance; that makes one
// wait for the other, never both hold it.
constexpr uint64_t kFileByte = 0;
constexpr uint64_t kNameBytes = uint64_t{1} << 30;
// How long a change waits for another program's; a change takes a few syncs.
constexpr auto kLockWait = std::chrono::seconds(5);

uint64_t Hash(std::string_view text) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}
uint64_t ProgramByte(const std::string& program) {
    return 1 + Hash(program) % kNameBytes;
}
uint64_t ReplayByte(const std::string& registerName) {
    return 1 + kNameBytes + Hash(registerName) % kNameBytes;
}

// Unique on the machine: no two processes have the same number at the same time.
std::string NewProgramName() {
    static std::atomic<uint64_t> made{0};
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return std::to_string(ThisProcess()) + "-" + std::to_string(now) + "-" + std::to_string(++made);
}

Json ToJson(uint64_t number, const std::string& program, const std::string& registerName,
            const Settlement& s) {
    Json json = Json::object();
    json["n"] = number;
    if (!program.empty()) json["program"] = program;
    json["register"] = registerName;
    json["call"] = kCallNames[static_cast<int>(s.What)];
    switch (s.What) {
        case Settlement::Call::Confirm:
            json["id"] = s.Id;
            break;
        case Settlement::Call::Fail:
        case Settlement::Call::MarkUnknown:
            json["id"] = s.Id;
            json["card_holds"] = s.CardHolds;
            break;
        case Settlement::Call::Record: {
            const CardEntry& e = s.Entry;
            json["kind"] = e.Kind;
            json["uid"] = e.Uid;
            if (e.Facility) json["facility"] = *e.Facility;
            if (e.Code) json["code"] = *e.Code;
            json["cell"] = e.Cell;
            json["mode"] = e.Mode;
            if (e.Level) json["level"] = *e.Level;
            json["outcome"] = e.Outcome;
            json["card_holds"] = e.CardHolds;
            break;
        }
        case Settlement::Call::MarkRemoved:
            json["uid"] = s.Uid;
            json["kinds"] = s.Kinds;
            break;
    }
    return json;
}

// A whole number, also when written as 7.0; none when the field is missing or holds anything else.
std::optional<int64_t> Integer(const Json& json, const char* key) {
    const auto field = json.find(key);
    if (field == json.end()) return std::nullopt;
    if (field->is_number_unsigned()) {
        const uint64_t value = field->get<uint64_t>();
        if (value > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<int64_t>(value);
    }
    if (field->is_number_integer()) return field->get<int64_t>();
    if (field->is_number_float()) {
        const double value = field->get<double>();
        if (value >= -9.2e18 && value <= 9.2e18 &&
            value == static_cast<double>(static_cast<int64_t>(value)))
            return static_cast<int64_t>(value);
    }
    return std::nullopt;
}

bool IsText(const Json& json, const char* key) {
    const auto field = json.find(key);
    return field != json.end() && field->is_string();
}

std::string Text(const Json& json, const char* key) {
    return IsText(json, key) ? json[key].get<std::string>() : std::string();
}

int Small(const Json& json, const char* key) {
    const std::optional<int64_t> value = Integer(json, key);
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return 0;
    return static_cast<int>(*value);
}

// One line of the file; false when it is not an entry this program wrote.
bool FromJson(std::string_view line, uint64_t& number, std::string& program,
              std::string& registerName, Settlement& s) {
    const Json json = Json::parse(line.begin(), line.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return false;
    const std::optional<int64_t> n = Integer(json, "n");
    if (!n || *n <= 0 || !IsText(json, "register")) return false;
    if (json.contains("program") && !IsText(json, "program")) return false;
    number = static_cast<uint64_t>(*n);
    program = Text(json, "program");
    registerName = Text(json, "register");
    const auto call = std::find(std::begin(kCallNames), std::end(kCallNames), Text(json, "call"));
    if (call == std::end(kCallNames)) return false;
    s.What = static_cast<Settlement::Call>(call - std::begin(kCallNames));
    switch (s.What) {
        case Settlement::Call::Confirm:
        case Settlement::Call::Fail:
        case Settlement::Call::MarkUnknown: {
            const std::optional<int64_t> id = Integer(json, "id");
            if (!id) return false;
            s.Id = *id;
            s.CardHolds = Text(json, "card_holds");
            return true;
        }
        case Settlement::Call::Record: {
            CardEntry& e = s.Entry;
            if (!IsText(json, "kind") || !IsText(json, "uid") || !IsText(json, "outcome"))
                return false;
            e.Kind = Text(json, "kind");
            e.Uid = Text(json, "uid");
            e.Facility = Integer(json, "facility");
            if (Integer(json, "code")) e.Code = Small(json, "code");
            e.Cell = Small(json, "cell");
            e.Mode = Small(json, "mode");
            if (Integer(json, "level")) e.Level = Small(json, "level");
            e.Outcome = Text(json, "outcome");
            e.CardHolds = Text(json, "card_holds");
            return true;
        }
        case Settlement::Call::MarkRemoved: {
            const auto kinds = json.find("kinds");
            if (!IsText(json, "uid") || kinds == json.end() || !kinds->is_array()) return false;
            s.Uid = Text(json, "uid");
            for (const Json& kind : *kinds)
                s.Kinds.push_back(kind.is_string() ? kind.get<std::string>() : std::string());
            return true;
        }
    }
    return false;
}

bool IsBlank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

}  // namespace

Settlement Settlement::Confirm(int64_t id) {
    Settlement s;
    s.What = Call::Confirm;
    s.Id = id;
    return s;
}

Settlement Settlement::Fail(int64_t id, const std::string& cardHolds) {
    Settlement s;
    s.What = Call::Fail;
    s.Id = id;
    s.CardHolds = cardHolds;
    return s;
}

Settlement Settlement::MarkUnknown(int64_t id, const std::string& cardHolds) {
    Settlement s = Fail(id, cardHolds);
    s.What = Call::MarkUnknown;
    return s;
}

Settlement Settlement::Record(const CardEntry& entry) {
    Settlement s;
    s.What = Call::Record;
    s.Entry = entry;
    return s;
}

Settlement Settlement::MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) {
    Settlement s;
    s.What = Call::MarkRemoved;
    s.Uid = uid;
    s.Kinds = kinds;
    return s;
}

RegisterDone Settlement::ApplyTo(CardRegister& cards) const {
    switch (What) {
        case Call::Confirm:
            return cards.ConfirmCode(Id);
        case Call::Fail:
            return cards.FailCode(Id, CardHolds);
        case Call::MarkUnknown:
            return cards.MarkUnknown(Id, CardHolds);
        case Call::Record:
            return cards.Record(Entry);
        case Call::MarkRemoved:
            return cards.MarkRemoved(Uid, Kinds);
    }
    return RegisterFailure{"an unknown settlement"};
}

// What this program is to the others: its name in the file and the lock that shows it running.
// One for each outbox file, shared by every RegisterOutbox of the process on it.
struct RegisterOutbox::Running {
    explicit Running(const std::string& lockPath) : Locks(lockPath) {}
    FileLocks Locks;
    std::string Program;
    std::atomic<uint64_t> LastNumber{0};
};

RegisterOutbox::RegisterOutbox(std::string path, std::string registerName)
    : path_(std::move(path)), register_(std::move(registerName)) {}

RegisterOutbox::~RegisterOutbox() = default;

bool RegisterOutbox::Run(std::string& problem) {
    if (running_) return true;
    static std::mutex mutex;
    static std::map<std::string, std::weak_ptr<Running>> running;
    const std::lock_guard lock(mutex);
    std::weak_ptr<Running>& slot = running[LockPath()];
    running_ = slot.lock();
    if (running_) return true;
    auto made = std::make_shared<Running>(LockPath());
    // Another running program's name may share the byte: then a new name.
    for (int tries = 0; tries < 16; ++tries) {
        const std::string program = NewProgramName();
        switch (made->Locks.Lock(ProgramByte(program), std::chrono::milliseconds(0), problem)) {
            case FileLocks::Taken::Yes:
                made->Program = program;
                slot = made;
                running_ = std::move(made);
                return true;
            case FileLocks::Taken::Busy:
                continue;
            case FileLocks::Taken::Failed:
                return false;
        }
    }
    problem = "no free lock in " + LockPath();
    return false;
}

bool RegisterOutbox::TakeOver(std::vector<Entry>& entries) {
    std::map<std::string, bool> ended;
    bool changed = false;
    uint64_t highest = running_->LastNumber.load();
    for (const Entry& entry : entries) highest = std::max(highest, entry.Number);
    for (Entry& entry : entries) {
        if (!Ours(entry) || entry.Program == running_->Program) continue;
        const auto known = ended.find(entry.Program);
        bool gone = false;
        if (known != ended.end()) {
            gone = known->second;
        } else {
            // A program that runs holds its byte; one that cannot be told stays the owner.
            FileLocks probe(LockPath());
            std::string ignored;
            gone = entry.Program.empty() ||
                   probe.Lock(ProgramByte(entry.Program), std::chrono::milliseconds(0), ignored) ==
                       FileLocks::Taken::Yes;
            ended[entry.Program] = gone;
        }
        if (!gone) continue;
        // A number of its own, so that a Drop of an earlier entry never takes it.
        entry.Program = running_->Program;
        entry.Number = ++highest;
        changed = true;
    }
    running_->LastNumber = highest;
    return changed;
}

bool RegisterOutbox::Read(std::vector<Entry>& entries, std::string& problem) {
    std::string content;
    bool exists = false;
    entries.clear();
    if (!ReadWholeFile(path_, content, exists, problem)) return false;
    int lineNumber = 0;
    std::vector<int> damaged;
    for (size_t at = 0; at < content.size();) {
        const size_t end = content.find('\n', at);
        // A line cut short by a crash lacks its newline; it counts as damaged too.
        const bool whole = end != std::string::npos;
        const std::string_view line =
            std::string_view(content).substr(at, whole ? end + 1 - at : std::string::npos);
        at = whole ? end + 1 : content.size();
        ++lineNumber;
        if (IsBlank(line)) continue;
        Entry entry;
        if (!whole || !FromJson(line, entry.Number, entry.Program, entry.Register, entry.What)) {
            damaged.push_back(lineNumber);
            continue;
        }
        entries.push_back(std::move(entry));
    }
    if (damaged.empty()) return true;
    // Before any change writes the file again without the damaged lines.
    const std::string copy = path_ + ".damaged";
    std::string notCopied;
    const bool copied = ReplaceDurably(copy, content, notCopied);
    const std::string damage =
        "the outbox " + path_ + " is damaged at line " + std::to_string(damaged.front()) +
        (damaged.size() > 1 ? " and " + std::to_string(damaged.size() - 1) + " more" : "") +
        "; its readable entries are kept" +
        (copied ? ", the file as it was is in " + copy : ", and it could not be copied aside");
    const std::lock_guard lock(mutex_);
    damage_ = damage;
    return true;
}

void RegisterOutbox::Remember(std::vector<Entry> entries, bool written) {
    const std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    if (written) writeProblem_.clear();
}

std::string RegisterOutbox::Unwritable(const std::string& why) {
    const std::string problem = "cannot write the outbox " + path_ + ": " + why;
    const std::lock_guard lock(mutex_);
    writeProblem_ = problem;
    return problem;
}

void RegisterOutbox::Load() {
    const std::lock_guard files(files_);
    {
        const std::lock_guard lock(mutex_);
        entries_.clear();
        damage_.clear();
    }
    // Without the lock too: a write renames a whole file over the old one, so any read is whole.
    FileLocks locks(LockPath());
    std::string ignored;
    locks.Lock(kFileByte, kLockWait, ignored);
    std::vector<Entry> entries;
    std::string problem;
    if (!Read(entries, problem)) {
        const std::lock_guard lock(mutex_);
        damage_ = "cannot read the outbox " + path_ + ": " + problem;
        return;
    }
    const std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

template <class Change>
bool RegisterOutbox::Update(Change change, std::string& problem) {
    FileLocks locks(LockPath());
    switch (locks.Lock(kFileByte, kLockWait, problem)) {
        case FileLocks::Taken::Yes:
            break;
        case FileLocks::Taken::Busy:
            problem = Unwritable("another program has held its lock file " + LockPath() + " for " +
                                 std::to_string(kLockWait.count()) + " s");
            return false;
        case FileLocks::Taken::Failed:
            problem = Unwritable(problem);
            return false;
    }
    std::vector<Entry> entries;
    if (!Read(entries, problem)) {
        problem = Unwritable("cannot read it: " + problem);
        return false;
    }
    const std::vector<Entry> before = entries;
    const bool changed = change(entries);
    if (changed) {
        std::string content;
        for (const Entry& entry : entries) {
            content += ToJson(entry.Number, entry.Program, entry.Register, entry.What)
                           .dump(-1, ' ', false, Json::error_handler_t::replace);
            content += '\n';
        }
        if (!ReplaceDurably(path_, content, problem)) {
            problem = Unwritable(problem);
            const std::lock_guard lock(mutex_);
            entries_ = before;
            return false;
        }
    }
    Remember(std::move(entries), changed);
    return true;
}

bool RegisterOutbox::Keep(const Settlement& settlement, std::string& problem, uint64_t* number) {
    const std::lock_guard files(files_);
    if (!Run(problem)) {
        problem = Unwritable(problem);
        return false;
    }
    uint64_t kept = 0;
    const bool written = Update(
        [&](std::vector<Entry>& entries) {
            // Above every number in the file and every one this program gave: a number names
            // one entry only, also after it was dropped.
            kept = running_->LastNumber.load();
            for (const Entry& entry : entries) kept = std::max(kept, entry.Number);
            ++kept;
            entries.push_back({kept, running_->Program, register_, settlement});
            return true;
        },
        problem);
    if (!written) return false;
    running_->LastNumber = std::max(running_->LastNumber.load(), kept);
    if (number) *number = kept;
    return true;
}

bool RegisterOutbox::Drop(uint64_t number) {
    const std::lock_guard files(files_);
    std::string problem;
    if (!Run(problem)) {
        Unwritable(problem);
        return false;
    }
    return Update(
        [&](std::vector<Entry>& entries) {
            return std::erase_if(entries, [&](const Entry& entry) {
                       return entry.Number == number && entry.Program == running_->Program;
                   }) > 0;
        },
        problem);
}

RegisterDone RegisterOutbox::Replay(CardRegister& cards) {
    std::string problem;
    {
        const std::lock_guard files(files_);
        if (!Run(problem)) {
            Unwritable(problem);
            return {};
        }
    }
    // One replay of a register at a time, here and in every other program: an entry taken over
    // is given once.
    FileLocks replaying(LockPath());
    switch (replaying.Lock(ReplayByte(register_), std::chrono::milliseconds(0), problem)) {
        case FileLocks::Taken::Yes:
            break;
        case FileLocks::Taken::Busy:
            return {};
        case FileLocks::Taken::Failed:
            Unwritable(problem);
            return {};
    }
    for (;;) {
        std::optional<Entry> next;
        {
            const std::lock_guard files(files_);
            const bool read = Update(
                [&](std::vector<Entry>& entries) {
                    const bool changed = TakeOver(entries);
                    for (const Entry& entry : entries) {
                        if (!Ours(entry) || entry.Program != running_->Program) continue;
                        next = entry;
                        break;
                    }
                    return changed;
                },
                problem);
            if (!read || !next) return {};
        }
        // Removed only once the register took it: a crash in between gives it again later, and
        // the settlements may be repeated.
        RegisterDone taken = next->What.ApplyTo(cards);
        if (!taken) return taken;
        const std::lock_guard files(files_);
        const bool removed = Update(
            [&](std::vector<Entry>& entries) {
                return std::erase_if(entries, [&](const Entry& entry) {
                           return entry.Number == next->Number && entry.Program == next->Program;
                       }) > 0;
            },
            problem);
        if (!removed) return {};
    }
}

size_t RegisterOutbox::Pending() const {
    const std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [this](const Entry& entry) { return Ours(entry); }));
}

std::string RegisterOutbox::Problem() const {
    const std::lock_guard lock(mutex_);
    if (damage_.empty() || writeProblem_.empty()) return damage_ + writeProblem_;
    return damage_ + "; " + writeProblem_;
}

}  // namespace tessel

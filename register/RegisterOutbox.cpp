#include "register/RegisterOutbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessel {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string S(const QJsonValue& value) {
    return value.toString().toStdString();
}

// Names in the file; stored, so they never change.
constexpr const char* kCallNames[] = {"confirm", "fail", "mark-unknown", "record", "mark-removed"};

bool SyncToDisk(int handle) {
#ifdef _WIN32
    return _commit(handle) == 0;
#else
    return fsync(handle) == 0;
#endif
}

// The renamed file's name reaches the disk with its folder.
void SyncFolder(const QString& folder) {
#ifndef _WIN32
    const int handle = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
#else
    (void)folder;
#endif
}

QJsonObject ToJson(uint64_t number, const std::string& registerName, const Settlement& s) {
    QJsonObject json;
    json["n"] = static_cast<qint64>(number);
    json["register"] = Q(registerName);
    json["call"] = kCallNames[static_cast<int>(s.What)];
    switch (s.What) {
        case Settlement::Call::Confirm:
            json["id"] = static_cast<qint64>(s.Id);
            break;
        case Settlement::Call::Fail:
        case Settlement::Call::MarkUnknown:
            json["id"] = static_cast<qint64>(s.Id);
            json["card_holds"] = Q(s.CardHolds);
            break;
        case Settlement::Call::Record: {
            const CardEntry& e = s.Entry;
            json["kind"] = Q(e.Kind);
            json["uid"] = Q(e.Uid);
            if (e.Facility) json["facility"] = static_cast<qint64>(*e.Facility);
            if (e.Code) json["code"] = *e.Code;
            json["cell"] = e.Cell;
            json["mode"] = e.Mode;
            if (e.Level) json["level"] = *e.Level;
            json["outcome"] = Q(e.Outcome);
            json["card_holds"] = Q(e.CardHolds);
            break;
        }
        case Settlement::Call::MarkRemoved: {
            json["uid"] = Q(s.Uid);
            QJsonArray kinds;
            for (const std::string& kind : s.Kinds) kinds.append(Q(kind));
            json["kinds"] = kinds;
            break;
        }
    }
    return json;
}

bool IsInteger(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
}

// One line of the file; false when it is not an entry this program wrote.
bool FromJson(const QByteArray& line, uint64_t& number, std::string& registerName, Settlement& s) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject json = document.object();
    if (!IsInteger(json["n"]) || json["n"].toInteger() <= 0 || !json["register"].isString())
        return false;
    number = static_cast<uint64_t>(json["n"].toInteger());
    registerName = S(json["register"]);
    const auto call = std::find(std::begin(kCallNames), std::end(kCallNames),
                                json["call"].toString().toStdString());
    if (call == std::end(kCallNames)) return false;
    s.What = static_cast<Settlement::Call>(call - std::begin(kCallNames));
    switch (s.What) {
        case Settlement::Call::Confirm:
        case Settlement::Call::Fail:
        case Settlement::Call::MarkUnknown:
            if (!IsInteger(json["id"])) return false;
            s.Id = json["id"].toInteger();
            s.CardHolds = S(json["card_holds"]);
            return true;
        case Settlement::Call::Record: {
            CardEntry& e = s.Entry;
            if (!json["kind"].isString() || !json["uid"].isString() || !json["outcome"].isString())
                return false;
            e.Kind = S(json["kind"]);
            e.Uid = S(json["uid"]);
            if (IsInteger(json["facility"])) e.Facility = json["facility"].toInteger();
            if (IsInteger(json["code"])) e.Code = json["code"].toInt();
            e.Cell = json["cell"].toInt();
            e.Mode = json["mode"].toInt();
            if (IsInteger(json["level"])) e.Level = json["level"].toInt();
            e.Outcome = S(json["outcome"]);
            e.CardHolds = S(json["card_holds"]);
            return true;
        }
        case Settlement::Call::MarkRemoved:
            if (!json["uid"].isString() || !json["kinds"].isArray()) return false;
            s.Uid = S(json["uid"]);
            for (const QJsonValue& kind : json["kinds"].toArray()) s.Kinds.push_back(S(kind));
            return true;
    }
    return false;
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

RegisterOutbox::RegisterOutbox(std::string path, std::string registerName)
    : path_(std::move(path)), register_(std::move(registerName)) {}

void RegisterOutbox::Load() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    damage_.clear();
    QFile file(Q(path_));
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        damage_ = "cannot read the outbox " + path_ + ": " + file.errorString().toStdString();
        return;
    }
    int lineNumber = 0;
    std::vector<int> damaged;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        ++lineNumber;
        if (line.trimmed().isEmpty()) continue;
        Entry entry;
        // A line cut short by a crash lacks its newline; it counts as damaged too.
        if (!line.endsWith('\n') || !FromJson(line, entry.Number, entry.Register, entry.What)) {
            damaged.push_back(lineNumber);
            continue;
        }
        lastNumber_ = std::max(lastNumber_, entry.Number);
        entries_.push_back(std::move(entry));
    }
    if (damaged.empty()) return;
    const QString copy = Q(path_) + ".damaged";
    QFile::remove(copy);
    const bool copied = QFile::copy(Q(path_), copy);
    damage_ = "the outbox " + path_ + " is damaged at line " + std::to_string(damaged.front()) +
              (damaged.size() > 1 ? " and " + std::to_string(damaged.size() - 1) + " more" : "") +
              "; its readable entries are kept" +
              (copied ? ", the file as it was is in " + copy.toStdString()
                      : ", and it could not be copied aside");
}

bool RegisterOutbox::Save(const std::vector<Entry>& entries, std::string& problem) {
    if (!Write(entries, problem)) {
        writeProblem_ = problem;
        return false;
    }
    writeProblem_.clear();
    return true;
}

bool RegisterOutbox::Write(const std::vector<Entry>& entries, std::string& problem) {
    const QFileInfo info(Q(path_));
    if (!QDir().mkpath(info.absolutePath())) {
        problem = "cannot create the folder " + info.absolutePath().toStdString();
        return false;
    }
    QSaveFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        problem = "cannot write the outbox " + path_ + ": " + file.errorString().toStdString();
        return false;
    }
    for (const Entry& entry : entries) {
        file.write(QJsonDocument(ToJson(entry.Number, entry.Register, entry.What))
                       .toJson(QJsonDocument::Compact));
        file.write("\n");
    }
    if (!file.flush() || !SyncToDisk(file.handle()) || !file.commit()) {
        problem = "cannot write the outbox " + path_ + ": " + file.errorString().toStdString();
        return false;
    }
    SyncFolder(info.absolutePath());
    return true;
}

bool RegisterOutbox::Keep(const Settlement& settlement, std::string& problem, uint64_t* number) {
    const std::lock_guard lock(mutex_);
    std::vector<Entry> entries = entries_;
    entries.push_back({lastNumber_ + 1, register_, settlement});
    if (!Save(entries, problem)) return false;
    entries_ = std::move(entries);
    ++lastNumber_;
    if (number) *number = lastNumber_;
    return true;
}

bool RegisterOutbox::Drop(uint64_t number) {
    const std::lock_guard lock(mutex_);
    std::vector<Entry> entries = entries_;
    std::erase_if(entries, [number](const Entry& entry) { return entry.Number == number; });
    if (entries.size() == entries_.size()) return true;
    std::string problem;
    if (!Save(entries, problem)) return false;
    entries_ = std::move(entries);
    return true;
}

RegisterDone RegisterOutbox::Replay(CardRegister& cards) {
    for (;;) {
        Entry next;
        {
            const std::lock_guard lock(mutex_);
            const auto ours = std::find_if(entries_.begin(), entries_.end(),
                                           [this](const Entry& entry) { return Ours(entry); });
            if (ours == entries_.end()) return {};
            next = *ours;
        }
        // An entry that stays in the file is given again later: the calls may be repeated.
        RegisterDone taken = next.What.ApplyTo(cards);
        if (!taken || !Drop(next.Number)) return taken;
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

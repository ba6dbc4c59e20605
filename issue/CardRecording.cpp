#include "issue/CardRecording.h"

#include <algorithm>
#include <cstdio>

#include "issue/CardRegister.h"

namespace tessel {

namespace {

constexpr int kMaxCode = 65535;

}  // namespace

std::string CardUidText(const CardState& card) {
    std::string text;
    const size_t length = std::min<size_t>(card.UidLength, sizeof card.Uid);
    for (size_t i = 0; i < length; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : ".%02X", card.Uid[i]);
        text += byte;
    }
    return text;
}

void RecordCardOperation(Workstation& station, const char* kind, const std::string& uid,
                         bool written, const std::string& cardHolds) {
    if (!station.Register) return;
    CardEntry entry;
    entry.Kind = kind;
    entry.Uid = uid;
    entry.Cell = station.Settings.Cell;
    entry.Mode = station.Settings.NumberMode;
    entry.Outcome = written ? kOutcomeWritten : kOutcomeFailed;
    entry.CardHolds = cardHolds;
    station.Register->Record(entry);
}

void MarkCardRemoved(Workstation& station, const std::string& uid,
                     const std::vector<std::string>& kinds) {
    if (station.Register) station.Register->MarkRemoved(uid, kinds);
}

void ShowNextCode(Workstation& station) {
    if (!station.Register) return;
    FormValues form = station.Ui.ReadForm();
    const std::optional<int> highest = station.Register->HighestCode(form.Facility);
    if (!highest) return;
    form.Code = std::min(*highest + 1, kMaxCode);
    station.Ui.WriteForm(form);
}

}  // namespace tessel

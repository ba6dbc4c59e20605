#include "issue/CardRecording.h"

#include <algorithm>
#include <cstdio>

#include "station/CardRegister.h"
#include "station/OperatorTextEncoding.h"

namespace tessel {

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
    (void)station.Register->Record(entry);  // the card operation goes on without it
}

void RecordPersonalisation(Workstation& station, const PersonalisationResult& result) {
    if (!station.Register || !result.Changed) return;
    CardEntry entry;
    entry.Kind = kRecordPersonalisation;
    entry.Uid = CardUidText(result.Card);
    entry.Level = result.Level;
    entry.Outcome = result.Done       ? kOutcomeWritten
                    : result.Unproven ? kOutcomeUnknown
                                      : kOutcomeFailed;
    (void)station.Register->Record(entry);  // the card operation goes on without it
}

std::string WorkingBlockText(std::span<const uint8_t, 16> block) {
    std::string text;
    for (uint8_t byte : block) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::vector<SettledCode> SettleOpenCodes(Workstation& station, const std::string& uid,
                                         std::span<const uint8_t, 16> block) {
    std::vector<SettledCode> settled;
    if (!station.Register) return settled;
    const std::string holds = WorkingBlockText(block);
    const auto open = station.Register->OpenCodes(uid);
    if (!open) return settled;
    for (const OpenCode& code : open.Value()) {
        // A reservation written before the block was kept cannot be settled by reading.
        if (code.WorkingBlock.empty()) continue;
        const bool written = code.WorkingBlock == holds;
        const RegisterDone taken =
            written
                ? station.Register->ConfirmCode(code.Id)
                : station.Register->FailCode(code.Id, EncodeOperatorText(TextId::HoldsOtherNumber));
        if (taken) settled.push_back({code.Id, code.Code, written});
    }
    return settled;
}

void MarkCardRemoved(Workstation& station, const std::string& uid,
                     const std::vector<std::string>& kinds) {
    // The removal on the card is done whether the register takes it or not.
    if (station.Register) (void)station.Register->MarkRemoved(uid, kinds);
}

RegisterResult<std::optional<int>> ProposedCode(CardRegister& cards, int64_t facility) {
    const auto highest = cards.HighestCode(facility);
    if (!highest || !highest.Value()) return highest;
    // Past the last code the numbering starts again at the lowest free one.
    return cards.FreeCodeAfter(facility, *highest.Value());
}

}  // namespace tessel

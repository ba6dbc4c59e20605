#include "issue/OperationSteps.h"

#include "card/SecureAccess.h"
#include "issue/CardKinds.h"

namespace tessel {

void ShowInformation(Workstation& station, const std::string& text) {
    station.Ui.ShowMessage(text, MessageIcon::Information, MessageButtons::Ok);
}

void ShowWarning(Workstation& station, const std::string& text) {
    station.Ui.ShowMessage(text, MessageIcon::Warning, MessageButtons::Ok);
}

void ShowError(Workstation& station, const std::string& text) {
    station.Ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

std::string FormatText(const std::string& pattern, const std::vector<std::string>& values) {
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const size_t index = static_cast<size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < values.size()) {
            text += values[index];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

bool Confirmed(Workstation& station, const std::string& question) {
    return station.Ui.ShowMessage(question, MessageIcon::Warning, MessageButtons::OkCancel) ==
           MessageAnswer::Ok;
}

bool WriteSectorKeys(Workstation& station, uint8_t sector, uint8_t slot) {
    return WriteKey(station.Channel, sector, slot, SectorKey::A).Ok() &&
           WriteKey(station.Channel, sector, slot, SectorKey::B).Ok();
}

std::optional<Identification> IdentifyBeforeWriting(Workstation& station) {
    BeginCardOperation(station.Channel);
    Identification found = IdentifyCard(station);
    if (!found.Failed()) return found;
    ShowError(station, kMessageWriteFailed);
    IdentifyAgain(station);
    return std::nullopt;
}

void IdentifyAgain(Workstation& station) {
    if (OperationEnded(station.Channel)) return;
    IdentifyCard(station);
}

}  // namespace tessel

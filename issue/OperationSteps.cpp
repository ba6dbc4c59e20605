#include "issue/OperationSteps.h"

#include "card/SecureAccess.h"
#include "issue/CardKinds.h"

namespace tessel {

void ShowInformation(Workstation& station, const OperatorText& text) {
    station.Ui.ShowMessage(text, MessageIcon::Information, MessageButtons::Ok);
}

void ShowWarning(Workstation& station, const OperatorText& text) {
    station.Ui.ShowMessage(text, MessageIcon::Warning, MessageButtons::Ok);
}

void ShowError(Workstation& station, const OperatorText& text) {
    station.Ui.ShowMessage(text, MessageIcon::Error, MessageButtons::Ok);
}

bool Confirmed(Workstation& station, const OperatorText& question) {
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
    ShowError(station, TextId::WriteFailed);
    IdentifyAgain(station);
    return std::nullopt;
}

void IdentifyAgain(Workstation& station) {
    if (OperationEnded(station.Channel)) return;
    IdentifyCard(station);
}

}  // namespace tessel

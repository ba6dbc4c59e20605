#include "card/Addressing.h"
#include "card/SecureAccess.h"
#include "issue/CardKinds.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"

namespace tessel {

namespace {

// Writes 16 zero bytes; the buffer is refilled each time since every exchange overwrites it.
CardResult ClearBlockResult(Workstation& station, uint8_t block) {
    ClearBlockBuffer(station);
    return WriteBlock(station.Link, Card(station), block);
}

bool ClearBlock(Workstation& station, uint8_t block) {
    return ClearBlockResult(station, block).Ok();
}

void RemoveCleanCard(Workstation& station) {
    if (!ClearBlock(station, station.Settings.WorkingBlock)) {
        ShowError(station, kMessageWriteFailed);
        return;
    }
    // Takes the signature off a new-reader initialisation card. A plain clean card whose sector
    // 1 does not open with the transport key is clean all the same; any other failure is one.
    const CardResult cleared = ClearBlockResult(station, kSettingsBlock);
    if (!cleared.Ok() && cleared.Outcome != CardOutcome::KeyRefused) {
        ShowError(station, kMessageWriteFailed);
        return;
    }
    ShowInformation(station, "Карта уже чистая");
}

bool Confirmed(Workstation& station, const std::string& question) {
    return station.Ui.ShowMessage(question, MessageIcon::Warning, MessageButtons::OkCancel) ==
           MessageAnswer::Ok;
}

void RemoveProgrammingCard(Workstation& station) {
    const bool done = ClearBlock(station, kSettingsBlock) && ClearBlock(station, kWorkKeyBlock) &&
                      ClearBlock(station, kIssuingValuesBlock) &&
                      WriteSectorKeys(station, kProgrammingSector, kTransportKeySlot);
    if (done) {
        ShowInformation(station, kMessageOk);
    } else {
        ShowError(station, kMessageWriteFailed);
    }
}

void RemoveWorkingCard(Workstation& station) {
    const uint8_t block = station.Settings.WorkingBlock;
    if (ClearBlock(station, block) &&
        WriteSectorKeys(station, BlockToSector(block), kTransportKeySlot)) {
        ShowInformation(station, kMessageOk);
    } else {
        ShowError(station, kMessageWriteFailed);
    }
}

}  // namespace

void RemoveCard(Workstation& station) {
    if (!ReadSettingsTab(station)) return;
    BeginOperation(station.Link);
    const Identification found = IdentifyCard(station);
    if (found.Failed()) {
        ShowError(station, kMessageWriteFailed);
        IdentifyAgain(station);
        return;
    }
    switch (found.Kind) {
        case ckClean:
            RemoveCleanCard(station);
            break;
        case ckProgramming:
            // A Cancel at either question leaves the card and the status bar as they are.
            if (!Confirmed(station, "!!! Это карта программирования !!!  Вы уверены?")) return;
            if (!Confirmed(station,
                           "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?")) {
                return;
            }
            RemoveProgrammingCard(station);
            break;
        case ckWorking:
            RemoveWorkingCard(station);
            break;
        default:
            ShowError(station, kMessageUnknownCard);
            break;
    }
    IdentifyAgain(station);
}

}  // namespace tessel

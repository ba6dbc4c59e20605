#include <algorithm>
#include <optional>

#include "card/Addressing.h"
#include "card/SecureAccess.h"
#include "issue/CardKinds.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"
#include "issue/WorkingCardNumber.h"

namespace tessel {

namespace {

constexpr int kMaxCode = 65535;
constexpr int kUidNumberMode = 1;

// Composes the card number, writes the working block and advances code and counter.
void WriteWorkingCard(Workstation& station) {
    FormValues form = station.Ui.ReadForm();
    ClearBlockBuffer(station);

    const std::optional<uint64_t> number = ComposeCardNumber(
        station.Settings.NumberMode, form.Facility, form.Code, form.Mask, station.Link.Card);
    if (!number) {
        ShowInformation(station, "Не требуется");
        return;
    }
    EncodeWorkingNumber(*number, NumberLength(station.Settings.OutputBits), BlockBuffer(station));
    if (!WriteBlock(station.Link, Card(station), station.Settings.WorkingBlock).Ok()) {
        ShowError(station, kMessageWriteFailed);
        return;
    }

    if (!form.Increment) return;
    form.Code = std::min(form.Code + 1, kMaxCode);
    form.Counter = std::min(form.Counter + 1, kMaxCode);
    station.Ui.WriteForm(form);
    ShowInformation(station, kMessageOk);
}

// A clean card first gets the work key as key A and key B of the working sector; the block
// write then runs in the authentication those key writes made with the old key B.
void MakeCleanCardWorking(Workstation& station) {
    const uint8_t sector = BlockToSector(station.Settings.WorkingBlock);
    if (!WriteSectorKeys(station, sector, kWorkKeySlot)) {
        ShowError(station, kMessageWriteFailed);
        return;
    }
    WriteWorkingCard(station);
}

}  // namespace

void CreateWorkingCard(Workstation& station) {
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
            MakeCleanCardWorking(station);
            break;
        case ckWorking:
            WriteWorkingCard(station);
            break;
        case ckProgramming:
            ShowWarning(station, kMessageProgrammingCard);
            break;
        default:
            ShowError(station, kMessageUnknownCard);
            break;
    }
    IdentifyAgain(station);
}

void WriteUidCard(Workstation& station) {
    FormValues form = station.Ui.ReadForm();
    const int modeIndex = form.NumberModeIndex;
    const bool incrementEnabled = form.IncrementEnabled;
    form.NumberModeIndex = kUidNumberMode;
    station.Ui.WriteForm(form);

    CreateWorkingCard(station);

    // Selecting the item again runs no change handler: the issuing fields stay as the UID mode
    // left them until the next ReadSettingsTab.
    form = station.Ui.ReadForm();
    form.NumberModeIndex = modeIndex;
    form.IncrementEnabled = incrementEnabled;
    station.Ui.WriteForm(form);
}

void ReadWorkingCard(Workstation& station) {
    if (!ReadSettingsTab(station)) return;
    BeginOperation(station.Link);
    IdentifyCard(station);
}

void CopyCheckedValuesUp(Workstation& station) {
    FormValues form = station.Ui.ReadForm();
    form.Facility = form.CheckFacility;
    form.Code = form.CheckCode;
    form.Mask = form.CheckMask;
    station.Ui.WriteForm(form);
}

}  // namespace tessel

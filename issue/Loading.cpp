#include <cstdio>
#include <cstring>

#include "card/SecureAccess.h"
#include "issue/CardKinds.h"
#include "issue/HexText.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationGuards.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"
#include "link/Wipe.h"

namespace tessel {

namespace {

constexpr char kMessageReadFailed[] = "Ошибка чтения";

// The 16 bytes of the block the last successful ReadBlock returned.
const uint8_t* ReadBlockData(Workstation& station) {
    return station.Link.ReplyData + 2;
}

unsigned SumOfBlock(const uint8_t* block) {
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += block[i];
    return sum;
}

}  // namespace

void LoadProgrammingCard(Workstation& station) {
    if (!ProgrammingKeyUsable(station) || !ReadSettingsTab(station)) return;
    FormValues form = station.Ui.ReadForm();
    form.ChecksumText.clear();
    station.Ui.WriteForm(form);
    unsigned checksum = 0;

    BeginOperation(station.Link);
    const Identification found = IdentifyCard(station);
    if (found.Failed()) {
        ShowError(station, kMessageReadFailed);
        return;
    }
    if (found.Kind != ckProgramming) {
        ShowError(station, CardFaultText(found, "Нет данных"));
        return;
    }

    if (!ReadBlock(station.Link, Card(station), kSettingsBlock).Ok()) {
        ShowError(station, kMessageReadFailed);
        return;
    }
    uint8_t settings[8];
    std::memcpy(settings, ReadBlockData(station), sizeof settings);
    ShowSettings(station, settings);

    const bool keyRead =
        ReadBlock(station.Link, Card(station), kWorkKeyBlock, LogMark::KeyMaterial).Ok();
    if (keyRead) {
        checksum += SumOfBlock(ReadBlockData(station));
        form = station.Ui.ReadForm();
        form.KeyText = FormatKeyText(ReadBlockData(station));
    }
    Wipe(station.Link.ReplyData);  // the key read in clear, or part of it
    if (!keyRead) {
        ShowError(station, kMessageReadFailed);
        return;
    }
    station.Ui.WriteForm(form);

    if (!ReadBlock(station.Link, Card(station), kIssuingValuesBlock).Ok()) {
        ShowError(station, kMessageReadFailed);
        return;
    }
    const uint8_t* values = ReadBlockData(station);
    checksum += SumOfBlock(values);
    form = station.Ui.ReadForm();
    form.Mask = FormatMaskText(values);
    form.Facility = values[8];
    form.Code = values[10] * 256 + values[9];
    char checksumText[8];
    std::snprintf(checksumText, sizeof checksumText, "%4.4X", checksum);
    form.ChecksumText = checksumText;
    station.Ui.WriteForm(form);
    ShowInformation(station, kMessageOk);
}

}  // namespace tessel

#include <algorithm>
#include <optional>
#include <string>

#include "card/Addressing.h"
#include "card/SecureAccess.h"
#include "issue/BatchIssuing.h"
#include "issue/CardKinds.h"
#include "issue/CardRecording.h"
#include "issue/CardRegister.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationGuards.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"
#include "issue/WorkingCardNumber.h"

namespace tessel {

namespace {

constexpr int kMaxCode = 65535;
constexpr int kUidNumberMode = 1;
constexpr int kNoNumberMode = 3;

enum class Issued { Written, NotNeeded, Failed, Declined };

// The modes whose card number carries facility and code, which the register keeps unique.
bool NumberHasCode(uint8_t mode) {
    return mode != kUidNumberMode && mode != kNoNumberMode;
}

std::string SectorOf(uint8_t block) {
    return std::to_string(BlockToSector(block));
}

// What the operator is told about the register, and what a failed card holds as far as known.
constexpr char kMessageRegisterUnavailable[] =
    "Реестр карт недоступен, карта с номером не выдаётся: %1";
constexpr char kMessageCodeBeingWritten[] =
    "Код %1 сейчас записывается на карту UID %2 на другом месте";
constexpr char kQuestionCodeHeld[] = "Код %1 уже выдан карте UID %2 (%3). Выдать его этой карте?";
constexpr char kMessageCodeJustTaken[] = "Код %1 только что выдан карте UID %2 на другом месте";
constexpr char kMessageConfirmLost[] = "Карта записана, но реестр карт не принял запись: %1";
constexpr char kMessageFailureLost[] = "Запись не удалась, и реестр карт не принял её исход: %1";
constexpr char kHoldsKeysOnly[] = "сектор %1: рабочий ключ, номер не записан";
constexpr char kHoldsKeysAndBlock[] =
    "сектор %1: рабочий ключ; блок %2: прежнее содержимое или новый номер";
constexpr char kHoldsBlock[] = "блок %1: прежнее содержимое или новый номер";
constexpr char kHoldsKeyBUnknown[] =
    "сектор %1: ключ A рабочий, ключ B транспортный или рабочий; номер не записан";
constexpr char kHoldsKeyAUnknown[] = "сектор %1: ключ A транспортный или рабочий; номер не записан";

// The code of one numbered card in the register: reserved before the card is written.
struct CodeClaim {
    bool Granted = false;
    std::optional<int64_t> Id;  // none: no register, or a number without a code
};

CodeClaim ClaimCode(Workstation& station, const FormValues& form, const std::string& uid) {
    if (!station.Register || !NumberHasCode(station.Settings.NumberMode)) return {true, {}};
    CardRegister& cards = *station.Register;
    const std::string code = std::to_string(form.Code);
    if (!cards.EnsureOpen()) {
        ShowError(station, FormatText(kMessageRegisterUnavailable, {cards.Problem()}));
        return {};
    }
    std::optional<int64_t> replace;
    if (const auto holder = cards.Holder(form.Facility, form.Code); holder && holder->Uid != uid) {
        if (holder->Held == CodeHolder::State::Reserved) {
            ShowError(station, FormatText(kMessageCodeBeingWritten, {code, holder->Uid}));
            return {};
        }
        if (!Confirmed(station, FormatText(kQuestionCodeHeld, {code, holder->Uid, holder->Time}))) {
            return {};
        }
        replace = holder->Id;
    }
    CardEntry entry;
    entry.Kind = kRecordWorkingCard;
    entry.Uid = uid;
    entry.Facility = form.Facility;
    entry.Code = form.Code;
    entry.Cell = station.Settings.Cell;
    entry.Mode = station.Settings.NumberMode;
    const auto reservation = cards.ReserveCode(entry, replace);
    switch (reservation.Result) {
        case CardRegister::Reservation::Status::Reserved:
            return {true, reservation.Id};
        case CardRegister::Reservation::Status::Held:
            ShowError(station, FormatText(kMessageCodeJustTaken, {code, reservation.Holder.Uid}));
            return {};
        case CardRegister::Reservation::Status::Unavailable:
            break;
    }
    ShowError(station, FormatText(kMessageRegisterUnavailable, {cards.Problem()}));
    return {};
}

// Ends the register's side of a card: a reservation is confirmed or released, any other
// number is recorded with its outcome.
void SettleCard(Workstation& station, const CodeClaim& claim, const std::string& uid, bool written,
                const std::string& cardHolds) {
    if (!station.Register) return;
    if (!claim.Id) {
        RecordCardOperation(
            station,
            station.Settings.NumberMode == kUidNumberMode ? kRecordUidCard : kRecordWorkingCard,
            uid, written, cardHolds);
        return;
    }
    const bool settled = written ? station.Register->ConfirmCode(*claim.Id)
                                 : station.Register->FailCode(*claim.Id, cardHolds);
    if (settled) return;
    ShowError(station, FormatText(written ? kMessageConfirmLost : kMessageFailureLost,
                                  {station.Register->Problem()}));
}

// Composes the card number, writes the working block and advances code and counter.
Issued WriteWorkingCard(Workstation& station, const CodeClaim& claim, const std::string& uid,
                        bool keysWritten, bool batch) {
    FormValues form = station.Ui.ReadForm();
    const uint8_t block = station.Settings.WorkingBlock;

    const std::optional<uint64_t> number = ComposeCardNumber(
        station.Settings.NumberMode, form.Facility, form.Code, form.Mask, station.Channel.Card);
    if (!number) {
        if (keysWritten) {
            RecordCardOperation(station, kRecordWorkingCard, uid, true,
                                FormatText(kHoldsKeysOnly, {SectorOf(block)}));
        }
        ShowInformation(station, "Не требуется");
        return Issued::NotNeeded;
    }
    uint8_t working[16] = {};
    EncodeWorkingNumber(*number, NumberLength(station.Settings.OutputBits), working);
    if (!WriteBlock(station.Channel, block, working).Ok()) {
        SettleCard(station, claim, uid, false,
                   keysWritten
                       ? FormatText(kHoldsKeysAndBlock, {SectorOf(block), std::to_string(block)})
                       : FormatText(kHoldsBlock, {std::to_string(block)}));
        ShowError(station, kMessageWriteFailed);
        return Issued::Failed;
    }
    SettleCard(station, claim, uid, true, {});

    if (!form.Increment) return Issued::Written;
    form.Code = std::min(form.Code + 1, kMaxCode);
    form.Counter = std::min(form.Counter + 1, kMaxCode);
    station.Ui.WriteForm(form);
    if (!batch) ShowInformation(station, kMessageOk);
    return Issued::Written;
}

// A clean card first gets the work key as key A and key B of the working sector; the block
// write then runs in the authentication those key writes made with the old key B.
Issued IssueWorkingCard(Workstation& station, bool clean, bool batch) {
    const std::string uid = CardUidText(station.Channel.Card);
    const CodeClaim claim = ClaimCode(station, station.Ui.ReadForm(), uid);
    if (!claim.Granted) return Issued::Declined;
    if (!clean) return WriteWorkingCard(station, claim, uid, false, batch);

    const uint8_t block = station.Settings.WorkingBlock;
    const uint8_t sector = BlockToSector(block);
    const bool keyA = WriteKey(station.Channel, sector, kWorkKeySlot, SectorKey::A).Ok();
    if (!keyA || !WriteKey(station.Channel, sector, kWorkKeySlot, SectorKey::B).Ok()) {
        SettleCard(station, claim, uid, false,
                   FormatText(keyA ? kHoldsKeyBUnknown : kHoldsKeyAUnknown, {SectorOf(block)}));
        ShowError(station, kMessageWriteFailed);
        return Issued::Failed;
    }
    return WriteWorkingCard(station, claim, uid, true, batch);
}

}  // namespace

void CreateWorkingCard(Workstation& station) {
    if (!ProgrammingKeyUsable(station) || !ReadSettingsTab(station)) return;
    const std::optional<Identification> found = IdentifyBeforeWriting(station);
    if (!found) return;
    switch (found->Kind) {
        case ckClean:
            IssueWorkingCard(station, true, false);
            break;
        case ckWorking:
            IssueWorkingCard(station, false, false);
            break;
        case ckProgramming:
            ShowWarning(station, kMessageProgrammingCard);
            break;
        default:
            ShowError(station, CardFaultText(*found, kMessageUnknownCard));
            break;
    }
    IdentifyAgain(station);
}

// A card whose identification fails is a failure like the button's; any other card than a
// clean one is only identified.
BatchCard IssueBatchCard(Workstation& station) {
    if (!ReadSettingsTab(station)) return BatchCard::Failed;
    const std::optional<Identification> found = IdentifyBeforeWriting(station);
    if (!found) return BatchCard::Failed;
    if (found->Kind != ckClean) return BatchCard::NotClean;
    const Issued issued = IssueWorkingCard(station, true, true);
    IdentifyAgain(station);
    return issued == Issued::Written ? BatchCard::Issued : BatchCard::Failed;
}

void WriteUidCard(Workstation& station) {
    FormValues form = station.Ui.ReadForm();
    const int modeIndex = form.NumberModeIndex;
    const bool increment = form.Increment;
    const bool incrementEnabled = form.IncrementEnabled;
    form.NumberModeIndex = kUidNumberMode;
    station.Ui.WriteForm(form);

    CreateWorkingCard(station);

    // Selecting the item again runs no change handler: facility, code and mask stay as the UID
    // mode left them until the next ReadSettingsTab. The tick comes back as it was, or every
    // later working card would silently carry the same code.
    form = station.Ui.ReadForm();
    form.NumberModeIndex = modeIndex;
    form.Increment = increment;
    form.IncrementEnabled = incrementEnabled;
    station.Ui.WriteForm(form);
}

void ReadWorkingCard(Workstation& station) {
    if (!ProgrammingKeyUsable(station) || !ReadSettingsTab(station)) return;
    BeginOperation(station.Channel.Link);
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

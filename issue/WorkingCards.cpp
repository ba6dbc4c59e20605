#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "card/Addressing.h"
#include "card/SecureAccess.h"
#include "issue/BatchIssuing.h"
#include "issue/CardKinds.h"
#include "issue/CardRecording.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationGuards.h"
#include "issue/OperationSteps.h"
#include "issue/SettingsTab.h"
#include "issue/WorkingCardNumber.h"
#include "station/CardRegister.h"

namespace tessel {

namespace {

constexpr int kMaxCode = 65535;

enum class Issued { Written, NotNeeded, Failed, Declined, Unknown, NotReadBack };

// The modes whose card number carries facility and code, which the register keeps unique.
bool NumberHasCode(uint8_t mode) {
    return mode != kModeUidOnSuccess && mode != kModeUidWithoutAuth;
}

std::string SectorOf(uint8_t block) {
    return std::to_string(BlockToSector(block));
}

// What the operator is told about the register, and what a failed card holds as far as known.
constexpr char kMessageRegisterUnavailable[] =
    "Реестр карт недоступен, карта с номером не выдаётся: %1";
constexpr char kMessageCodeBeingWritten[] =
    "Код %1 сейчас записывается на карту UID %2 на другом месте";
constexpr char kQuestionCodeHeld[] =
    "Код %1 уже выдан карте UID %2 (%3). Если заменить, та карта сохранит этот номер, пока её "
    "не удалят кнопкой «Удалить карту из системы» или не отметят в журнале утерянной.";
constexpr char kQuestionCodeUnknown[] =
    "Код %1 закреплён за картой UID %2 (%3): запись на неё не подтверждена. Если заменить, та "
    "карта может сохранить этот номер, пока её не удалят кнопкой «Удалить карту из системы» или "
    "не отметят в журнале утерянной.";
constexpr char kChoiceFreeCode[] = "Выдать код %1";
constexpr char kChoiceReplace[] = "Заменить";
constexpr char kMessageCodeJustTaken[] = "Код %1 только что выдан карте UID %2 на другом месте";
constexpr char kMessageConfirmLost[] = "Карта записана, но реестр карт не принял запись: %1";
constexpr char kMessageFailureLost[] = "Запись не удалась, и реестр карт не принял её исход: %1";
constexpr char kMessageOutcomeUnknown[] =
    "Карта UID %1 не подтвердила запись кода %2. Положите эту карту на считыватель и нажмите "
    "кнопку снова: код закреплён за ней, пока она не будет прочитана.";
constexpr char kHoldsKeysOnly[] = "сектор %1: рабочий ключ, номер не записан";
constexpr char kHoldsKeysAndBlock[] =
    "сектор %1: рабочий ключ; блок %2: прежнее содержимое или новый номер";
constexpr char kHoldsBlock[] = "блок %1: прежнее содержимое или новый номер";
constexpr char kHoldsKeyBUnknown[] =
    "сектор %1: ключ A рабочий, ключ B транспортный или рабочий; номер не записан";
constexpr char kHoldsKeyAUnknown[] = "сектор %1: ключ A транспортный или рабочий; номер не записан";

// The working block for the form's values, or none when the number mode writes no number.
std::optional<std::array<uint8_t, 16>> WorkingBlockFor(const Workstation& station,
                                                       const FormValues& form) {
    const std::optional<uint64_t> number =
        ComposeCardNumber(station.Settings.NumberMode, form.Facility, form.Code, form.Mask,
                          CardRecord(station.Channel));
    if (!number) return std::nullopt;
    std::array<uint8_t, 16> block{};
    EncodeWorkingNumber(*number, NumberLength(station.Settings.OutputBits), block.data());
    return block;
}

// The code of one numbered card in the register: reserved before the card is written.
struct CodeClaim {
    bool Granted = false;
    std::optional<int64_t> Id;  // none: no register, or a number without a code
};

// Whether the held code goes to this card after all, or the next free one; writes "Код" when the
// operator takes the free one. Replacing is never what Enter, Escape or closing the box does.
enum class HeldCodeChoice { FreeCode, Replace, Declined };
HeldCodeChoice AskAboutHeldCode(Workstation& station, FormValues& form, const CodeHolder& holder) {
    const std::optional<int> free = station.Register->FreeCodeAfter(form.Facility, form.Code);
    const bool unknown = holder.Held == CodeHolder::State::Unknown;
    std::vector<std::string> choices;
    if (free) choices.push_back(FormatText(kChoiceFreeCode, {std::to_string(*free)}));
    choices.push_back(kChoiceReplace);
    const int answer =
        station.Ui.AskChoice(FormatText(unknown ? kQuestionCodeUnknown : kQuestionCodeHeld,
                                        {std::to_string(form.Code), holder.Uid, holder.Time}),
                             MessageIcon::Warning, choices, free ? 0 : Operator::kNoChoice);
    if (answer == Operator::kNoChoice || answer < 0 ||
        static_cast<size_t>(answer) >= choices.size()) {
        return HeldCodeChoice::Declined;
    }
    if (choices[static_cast<size_t>(answer)] == kChoiceReplace) return HeldCodeChoice::Replace;
    form.Code = *free;
    station.Ui.WriteForm(form);
    return HeldCodeChoice::FreeCode;
}

// "Код" moves to the free code after the one it shows; false when there is none or the register
// cannot say.
bool MoveToFreeCode(Workstation& station, FormValues& form) {
    const std::optional<int> free = station.Register->FreeCodeAfter(form.Facility, form.Code);
    if (!free) return false;
    form.Code = *free;
    station.Ui.WriteForm(form);
    return true;
}

// How often a code that the register proposed may be lost to another workstation that took it
// at the same moment before the press gives up.
constexpr int kRacesLost = 8;

// The code in "Код" is reserved for this card. A code another card holds is replaced only when
// the operator says so; the next free code is the default, and batch issuing, which asks nobody,
// always takes it. A free code lost to another workstation in the same instant is followed by the
// next one; a code the operator chose is not, and "Код" then shows the next free one.
CodeClaim ClaimCode(Workstation& station, FormValues& form, const std::string& uid, bool batch) {
    if (!station.Register || !NumberHasCode(station.Settings.NumberMode)) return {true, {}};
    CardRegister& cards = *station.Register;
    if (!cards.EnsureOpen()) {
        ShowError(station, FormatText(kMessageRegisterUnavailable, {cards.Problem()}));
        return {};
    }
    std::optional<int64_t> replace;
    bool freeCode = false;  // the register's own proposal, not a code the operator chose
    if (const auto holder = cards.Holder(form.Facility, form.Code); holder && holder->Uid != uid) {
        if (batch) {
            freeCode = MoveToFreeCode(station, form);
        } else if (holder->Held == CodeHolder::State::Reserved) {
            ShowError(station, FormatText(kMessageCodeBeingWritten,
                                          {std::to_string(form.Code), holder->Uid}));
            MoveToFreeCode(station, form);
            return {};
        } else {
            switch (AskAboutHeldCode(station, form, *holder)) {
                case HeldCodeChoice::Declined:
                    return {};
                case HeldCodeChoice::Replace:
                    replace = holder->Id;
                    break;
                case HeldCodeChoice::FreeCode:
                    freeCode = true;
                    break;
            }
        }
        if (!replace && !freeCode) {
            ShowError(station, FormatText(kMessageRegisterUnavailable, {cards.Problem()}));
            return {};
        }
    }
    CardEntry entry;
    entry.Kind = kRecordWorkingCard;
    entry.Uid = uid;
    entry.Facility = form.Facility;
    entry.Cell = station.Settings.Cell;
    entry.Mode = station.Settings.NumberMode;
    for (int race = 0;; ++race) {
        entry.Code = form.Code;
        const auto block = WorkingBlockFor(station, form);
        entry.WorkingBlock = block ? WorkingBlockText(*block) : std::string();
        const auto reservation = cards.ReserveCode(entry, replace);
        switch (reservation.Result) {
            case CardRegister::Reservation::Status::Reserved:
                return {true, reservation.Id};
            case CardRegister::Reservation::Status::Held:
                if ((batch || freeCode) && race < kRacesLost && MoveToFreeCode(station, form)) {
                    continue;
                }
                ShowError(station, FormatText(kMessageCodeJustTaken,
                                              {std::to_string(form.Code), reservation.Holder.Uid}));
                MoveToFreeCode(station, form);
                return {};
            case CardRegister::Reservation::Status::Unavailable:
                ShowError(station, FormatText(kMessageRegisterUnavailable, {cards.Problem()}));
                return {};
        }
    }
}

// Ends the register's side of a card: a reservation is confirmed or released, any other
// number is recorded with its outcome. False, with the reason shown, when the register could not
// take it.
bool SettleCard(Workstation& station, const CodeClaim& claim, const std::string& uid, bool written,
                const std::string& cardHolds) {
    if (!station.Register) return true;
    if (!claim.Id) {
        RecordCardOperation(
            station,
            station.Settings.NumberMode == kModeUidOnSuccess ? kRecordUidCard : kRecordWorkingCard,
            uid, written, cardHolds);
        return true;
    }
    const bool settled = written ? station.Register->ConfirmCode(*claim.Id)
                                 : station.Register->FailCode(*claim.Id, cardHolds);
    if (settled) return true;
    ShowError(station, FormatText(written ? kMessageConfirmLost : kMessageFailureLost,
                                  {station.Register->Problem()}));
    return false;
}

// The code and counter move on after a card that now holds the form's code.
void AdvanceCode(Workstation& station, FormValues form, int writtenCode, bool batch) {
    if (!form.Increment) return;
    if (form.Code == writtenCode) form.Code = std::min(form.Code + 1, kMaxCode);
    form.Counter = std::min(form.Counter + 1, kMaxCode);
    station.Ui.WriteForm(form);
    if (!batch) ShowInformation(station, kMessageOk);
}

// A block write that the card may have carried out without proving it: the code stays held by
// this card as unknown, and reading the card again at once settles it while the card is there.
Issued SettleUnprovenWrite(Workstation& station, const CodeClaim& claim, const std::string& uid,
                           const FormValues& form, const std::string& cardHolds, bool batch) {
    if (!station.Register->MarkUnknown(*claim.Id, cardHolds)) {
        ShowError(station, FormatText(kMessageFailureLost, {station.Register->Problem()}));
        return Issued::Unknown;
    }
    const Identification again = IdentifyCard(station);
    for (const SettledCode& settled : again.Settled) {
        if (settled.Id != *claim.Id) continue;
        if (!settled.Written) {
            ShowError(station, kMessageWriteFailed);
            return Issued::Failed;
        }
        // The reading has shown the card in the check fields: the form is read anew.
        AdvanceCode(station, station.Ui.ReadForm(), form.Code, batch);
        return Issued::Written;
    }
    ShowError(station, FormatText(kMessageOutcomeUnknown, {uid, std::to_string(form.Code)}));
    return Issued::Unknown;
}

// Batch issuing ends a card by reading its working block back in the write's session instead of
// identifying it again: that proves the write, settles the card's open codes as an
// identification would, and shows the number in panel 1. False, with the reason shown, when the
// block could not be read or holds another number; a code the write confirmed stays confirmed.
bool ReadBackShows(Workstation& station, std::span<const uint8_t, 16> written) {
    CardChannel& channel = station.Channel;
    TryKeySlots(channel, (uint32_t{1} << kTransportKeySlot) | (uint32_t{1} << kWorkKeySlot));
    const BlockRead read = ReadBlock(channel, station.Settings.WorkingBlock);
    if (!read.Ok()) {
        station.Ui.SetCardStatus(kIdentificationFailed);
        ShowError(station, kIdentificationFailed);
        return false;
    }
    SettleOpenCodes(station, CardUidText(CardRecord(channel)), read.Block);
    ShowWorkingCard(station, read.Block);
    if (std::equal(written.begin(), written.end(), read.Block.begin())) return true;
    ShowError(station, kMessageWriteFailed);
    return false;
}

// Composes the card number, writes the working block and advances code and counter.
Issued WriteWorkingCard(Workstation& station, const CodeClaim& claim, const std::string& uid,
                        bool keysWritten, bool batch) {
    const FormValues form = station.Ui.ReadForm();
    const uint8_t block = station.Settings.WorkingBlock;

    const auto working = WorkingBlockFor(station, form);
    if (!working) {
        if (keysWritten) {
            RecordCardOperation(station, kRecordWorkingCard, uid, true,
                                FormatText(kHoldsKeysOnly, {SectorOf(block)}));
        }
        ShowInformation(station, "Не требуется");
        return Issued::NotNeeded;
    }
    const CardResult written = WriteBlock(station.Channel, block, *working);
    if (!written.Ok()) {
        const std::string holds =
            keysWritten ? FormatText(kHoldsKeysAndBlock, {SectorOf(block), std::to_string(block)})
                        : FormatText(kHoldsBlock, {std::to_string(block)});
        if (written.Unproven() && claim.Id) {
            return SettleUnprovenWrite(station, claim, uid, form, holds, batch);
        }
        SettleCard(station, claim, uid, false, holds);
        ShowError(station, kMessageWriteFailed);
        return Issued::Failed;
    }
    // The card holds its number: the press ends as written whatever the register said.
    SettleCard(station, claim, uid, true, {});
    AdvanceCode(station, form, form.Code, batch);
    if (batch && !ReadBackShows(station, *working)) return Issued::NotReadBack;
    return Issued::Written;
}

// A clean card first gets the work key as key A and key B of the working sector; the block
// write then runs in the authentication those key writes made with the old key B.
Issued IssueWorkingCard(Workstation& station, bool clean, bool batch) {
    const std::string uid = CardUidText(CardRecord(station.Channel));
    FormValues form = station.Ui.ReadForm();
    const CodeClaim claim = ClaimCode(station, form, uid, batch);
    if (!claim.Granted) return Issued::Declined;
    if (!clean) return WriteWorkingCard(station, claim, uid, false, batch);

    const uint8_t block = station.Settings.WorkingBlock;
    const uint8_t sector = BlockToSector(block);
    const bool keyA = WriteKey(station.Channel, sector, kWorkKeySlot, SectorKey::A).Ok();
    if (!keyA || !WriteKey(station.Channel, sector, kWorkKeySlot, SectorKey::B).Ok()) {
        // No number went out: the code is free again whatever the keys are now.
        SettleCard(station, claim, uid, false,
                   FormatText(keyA ? kHoldsKeyBUnknown : kHoldsKeyAUnknown, {SectorOf(block)}));
        ShowError(station, kMessageWriteFailed);
        return Issued::Failed;
    }
    return WriteWorkingCard(station, claim, uid, true, batch);
}

// An earlier write that this press's identification proved: the card holds that code now, and
// the press ends as that write would have.
bool FinishSettledCard(Workstation& station, const Identification& found, bool batch) {
    for (const SettledCode& settled : found.Settled) {
        if (!settled.Written) continue;
        AdvanceCode(station, station.Ui.ReadForm(), settled.Code, batch);
        return true;
    }
    return false;
}

}  // namespace

void CreateWorkingCard(Workstation& station) {
    if (!ProgrammingKeyUsable(station) || !ReadSettingsTab(station)) return;
    const std::optional<Identification> found = IdentifyBeforeWriting(station);
    if (!found) return;
    if (FinishSettledCard(station, *found, false)) {
        IdentifyAgain(station);
        return;
    }
    switch (found->Kind) {
        case CardKind::Clean:
            IssueWorkingCard(station, true, false);
            break;
        case CardKind::Working:
            IssueWorkingCard(station, false, false);
            break;
        case CardKind::Programming:
            ShowWarning(station, kMessageProgrammingCard);
            break;
        default:
            ShowError(station, CardFaultText(*found, kMessageUnknownCard));
            break;
    }
    IdentifyAgain(station);
}

// A card whose identification fails is a failure like the button's; any other card than a
// clean one is only identified. An issued card has been read back; a failed one is identified
// again to show what it now holds.
BatchCard IssueBatchCard(Workstation& station) {
    if (!ReadSettingsTab(station)) return BatchCard::Failed;
    const std::optional<Identification> found = IdentifyBeforeWriting(station);
    if (!found) return BatchCard::Failed;
    if (FinishSettledCard(station, *found, true)) return BatchCard::Issued;
    if (found->Kind != CardKind::Clean) return BatchCard::NotClean;
    if (IssueWorkingCard(station, true, true) == Issued::Written) return BatchCard::Issued;
    IdentifyAgain(station);
    return BatchCard::Failed;
}

void WriteUidCard(Workstation& station) {
    FormValues form = station.Ui.ReadForm();
    const int modeIndex = form.NumberModeIndex;
    const bool increment = form.Increment;
    const bool incrementEnabled = form.IncrementEnabled;
    form.NumberModeIndex = kModeUidOnSuccess;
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
    BeginCardOperation(station.Channel);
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

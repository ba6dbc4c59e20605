#include "issue/CardKinds.h"

#include <cstdio>
#include <cstring>

#include "card/CardPresence.h"
#include "card/SecureAccess.h"
#include "issue/OperationGuards.h"
#include "issue/OperationSteps.h"
#include "issue/WorkingCardNumber.h"

namespace tessel {
namespace {

constexpr uint32_t SlotBit(uint8_t slot) {
    return uint32_t{1} << slot;
}
constexpr uint32_t kTransportSlots = SlotBit(kTransportKeySlot);
constexpr uint32_t kProgrammingSlots = SlotBit(kProgrammingKeySlot);
constexpr uint32_t kWorkingSlots = SlotBit(kTransportKeySlot) | SlotBit(kWorkKeySlot);

// Sets KeyMask to exactly the slots and reads the block; true when the card gave it.
bool ReadWith(TZeltaLib& link, uint8_t block, uint32_t slots) {
    link.Context.State->KeyMask = slots;
    return ReadBlock(link, link.Context, block) == 0;
}

// The block just read, as ReadBlock leaves it in the reply.
const uint8_t* BlockRead(const TZeltaLib& link) {
    return link.ReplyData + 2;
}

bool CarriesSignature(const uint8_t* block) {
    return std::memcmp(block, CardSignature, sizeof CardSignature) == 0;
}

std::string CellText(const char* format, uint8_t cell) {
    char text[256];
    std::snprintf(text, sizeof text, format, cell);
    return text;
}

}  // namespace

CardKind IdentifyCard(Workstation& station) {
    TZeltaLib& link = station.Link;
    CardState& card = *link.Context.State;
    Operator& ui = station.Ui;

    ReleaseCard(link, link.Context);
    if (ActivateCard(link, link.Context) != 0) {
        ui.SetCardStatus(CardFaultText(link, "Нет карты"));
        return ckUnknown;
    }

    if (ReadWith(link, kSettingsBlock, kProgrammingSlots) && card.AuthSlot == kProgrammingKeySlot) {
        ui.SetCardStatus("Programming card");
        return ckProgramming;
    }

    CardKind kind = ckUnknown;
    const uint8_t workingBlock = station.Settings.WorkingBlock;
    if (ReadWith(link, workingBlock, kWorkingSlots)) {
        if (card.AuthSlot == kWorkKeySlot) {
            const uint8_t* block = BlockRead(link);
            if (CarriesSignature(block)) {
                ui.SetCardStatus(CellText(
                    "Инициализационная карта для Системных считывателей, Ячейка %1.1X", block[15]));
            } else {
                ui.SetCardStatus("Рабочая карта");
                ShowWorkingCard(station);
            }
            return ckWorking;
        }
        if (card.AuthSlot == kTransportKeySlot) {
            ui.SetCardStatus("Clean card");
            kind = ckClean;
        }
    }

    if (ReadWith(link, kSettingsBlock, kTransportSlots)) {
        const uint8_t* block = BlockRead(link);
        if (card.AuthSlot == kTransportKeySlot && CarriesSignature(block)) {
            ui.SetCardStatus(
                CellText("Инициализационная карта для новых считывателей, Ячейка %X", block[15]));
            return ckClean;
        }
        card.AuthSlot = 0;
    }

    if (kind == ckClean) {
        // Leaves the card authenticated to the working sector for the caller's writes.
        ReadWith(link, workingBlock, kTransportSlots);
        return ckClean;
    }
    ui.SetCardStatus("Unknown card");
    return ckUnknown;
}

}  // namespace tessel

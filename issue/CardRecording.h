#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "card/CardRecords.h"
#include "issue/CardKinds.h"
#include "station/PersonalisationResult.h"
#include "station/RegisterResult.h"
#include "station/Workstation.h"

namespace tessel {

class CardRegister;

// The UID as the register keeps it: "04.11.22.33.44.55.66".
std::string CardUidText(const CardState& card);

// Records an operation on a card; nothing when the workstation has no register, and the card
// operation goes on when the register cannot be reached (only numbered cards wait for it).
void RecordCardOperation(Workstation& station, const char* kind, const std::string& uid,
                         bool written, const std::string& cardHolds = {});

// A working block as the register keeps it: 32 upper-case hexadecimal digits.
std::string WorkingBlockText(std::span<const uint8_t, 16> block);

// Settles the register's open codes of the card from its working block as just read: the block
// the write meant to leave means written, anything else means not written (a block write is
// carried out whole or not at all). What the register could not read or take stays open.
std::vector<SettledCode> SettleOpenCodes(Workstation& station, const std::string& uid,
                                         std::span<const uint8_t, 16> block);

// Records a personalisation that changed the card, with the level it is known to have reached:
// written when it reached the level it was for, unknown when it stopped at a command the card
// may have carried out, else failed.
void RecordPersonalisation(Workstation& station, const PersonalisationResult& result);

// The card left the installation as these kinds of card.
void MarkCardRemoved(Workstation& station, const std::string& uid,
                     const std::vector<std::string>& kinds);

// The code "Код" proposes for the facility: the free code after the highest one ever recorded
// for it; none when the register holds none for it, or when every code is held.
RegisterResult<std::optional<int>> ProposedCode(CardRegister& cards, int64_t facility);

}  // namespace tessel

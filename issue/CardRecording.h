#pragma once

#include <string>
#include <vector>

#include "card/CardRecords.h"
#include "station/Workstation.h"

namespace tessel {

// The UID as the register keeps it: "04.11.22.33.44.55.66".
std::string CardUidText(const CardState& card);

// Records an operation on a card; nothing when the workstation has no register, and the card
// operation goes on when the register cannot be reached (only numbered cards wait for it).
void RecordCardOperation(Workstation& station, const char* kind, const std::string& uid,
                         bool written, const std::string& cardHolds = {});

// The card left the installation as these kinds of card.
void MarkCardRemoved(Workstation& station, const std::string& uid,
                     const std::vector<std::string>& kinds);

// "Код" becomes the code after the highest one recorded for the facility in "Фасилити"; it
// stays as it is when the register holds none or cannot be read.
void ShowNextCode(Workstation& station);

}  // namespace tessel

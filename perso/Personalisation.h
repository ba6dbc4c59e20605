#pragma once

#include "card/CardChannel.h"
#include "station/Operator.h"
#include "station/PersonalisationResult.h"

namespace tessel {

// Moves a factory-fresh card from security level 0 to level 3 and reports the outcome.
PersonalisationResult PersonaliseToSL3(CardChannel& channel, Operator& ui);

// The same with the transport trailer, leaving the card in security level 1.
PersonalisationResult PersonaliseToSL1(CardChannel& channel, Operator& ui);

}  // namespace tessel

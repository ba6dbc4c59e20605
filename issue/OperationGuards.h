#pragma once

#include "issue/CardKinds.h"
#include "station/OperatorText.h"
#include "station/Workstation.h"

namespace tessel {

// Card operations that use the programming key call this before any card command: false, with
// the reason shown and panel 0 saying so, while the key could not be taken from the settings.
bool ProgrammingKeyUsable(Workstation& station);

// The message for a card that the operation cannot work with: "Нет считывателя" when
// identification found no reader to hold a card, the given text otherwise.
OperatorText CardFaultText(const Identification& found, TextId cardText);

}  // namespace tessel

#pragma once

#include <string>
#include <vector>

#include "issue/CardKinds.h"
#include "station/Workstation.h"

namespace tessel {

// Card operations that use the programming key call this before any card command: false, with
// the reason shown and panel 0 saying so, while the key could not be taken from the settings.
bool ProgrammingKeyUsable(Workstation& station);

// No reader is connected: the last search found none, or the reader was lost and not found again.
inline bool NoReader(const ReaderLink& link) {
    return !link.PortHandle;
}

// The message for a card that the operation cannot work with: "Нет считывателя" when
// identification found no reader to hold a card, the given text otherwise.
std::string CardFaultText(const Identification& found, const std::string& cardText);

// One line per port the last search could not open: the device, the fault, and what the operator
// can do about it. Empty while a reader is connected.
std::vector<std::string> PortProblemLines(const ReaderLink& link);

// The port problems as one message, headed by what they mean; empty when there are none.
std::string PortProblemsText(const ReaderLink& link);

}  // namespace tessel

#pragma once

#include <optional>

#include "card/CardRecords.h"

namespace tessel {

// What a personalisation run did to the card, for the issuing register.
struct PersonalisationResult {
    CardState Card{};          // the card as first activated
    bool Changed = false;      // a command that changes the card went out
    std::optional<int> Level;  // the security level the card is known to be at; none: unknown
    bool Done = false;         // the card reached the level the run was for
    bool Unproven = false;     // the run stopped at a command the card may have carried out
};

}  // namespace tessel

#pragma once

#include <string>

#include "station/Workstation.h"

namespace tessel {

// What became of a card put on the reader during batch issuing.
enum class BatchCard {
    Issued,    // a clean card, now a working card with the next code
    NotClean,  // any other card: not touched
    Failed,    // the usual message has been shown; the batch stops
};

// Issues the card in the field as a working card with the next code, without the closing "OK",
// if it is clean; any other card is identified only.
BatchCard IssueBatchCard(Workstation& station);

// Whether batch issuing may start: false, with the reason shown, while the programming key is
// unavailable (identifying a card needs it) or no reader is connected.
bool BatchMayStart(Workstation& station);

enum class FieldChange { Empty, SameCard, NewCard, NoReader };

// Looks at the reader's field between batch cards: the card there, if any, and whether it is
// another one than the last card seen (lastUid, cleared when the field is empty). NoReader: the
// reader is gone; "Нет считывателя" has been shown and the batch stops.
FieldChange WatchField(Workstation& station, std::string& lastUid);

}  // namespace tessel

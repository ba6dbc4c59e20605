#pragma once

#include <cstdint>
#include <vector>

#include "station/Workstation.h"

namespace tessel {

// The kind of card, as identification found it.
enum class CardKind : uint8_t {
    Unknown,      // no card, or no check matched
    Clean,        // the transport key opens the working sector, or a new-reader initialisation card
    Programming,  // the programming key opens sector 1
    Working,      // the work key opens the working sector
};

// "ООО Зелта (с)DD" in code page 866: bytes 0..14 of an initialisation card's signature block.
inline constexpr uint8_t CardSignature[15] = {0x8E, 0x8E, 0x8E, 0x20, 0x87, 0xA5, 0xAB, 0xE2,
                                              0xA0, 0x20, 0x28, 0xE1, 0x29, 0x44, 0x44};

// How identification ended.
enum class IdentifyOutcome : uint8_t {
    Identified,  // Kind says what the card is (CardKind::Unknown: no card, or no check matched)
    NoReader,    // no reader is connected, so no card was asked: Kind is CardKind::Unknown
    ReadFailed,  // a read failed for another reason than a refused key: no kind is known
    LinkGone,    // the reader was lost or the program is ending: the operation stops at once
};

// A code whose open outcome on this card the identification settled from its working block.
struct SettledCode {
    int64_t Id = 0;
    int Code = 0;
    bool Written = false;
};

struct Identification {
    IdentifyOutcome Outcome = IdentifyOutcome::Identified;
    CardKind Kind = CardKind::Unknown;
    std::vector<SettledCode> Settled{};

    // A read failed or the link is gone: no kind is known and nothing may be written.
    bool Failed() const {
        return Outcome == IdentifyOutcome::ReadFailed || Outcome == IdentifyOutcome::LinkGone;
    }
};

// Releases, activates and classifies the card in the field; shows the kind in status panel 1. It
// works with the key slots and settings that the caller's ReadSettingsTab left, and reads no form.
// Only a key the card refused counts as a check that did not match. Once the working block has
// been read, the register's open codes of the card are settled from it.
Identification IdentifyCard(Workstation& station);

}  // namespace tessel

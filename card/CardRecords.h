#pragma once

#include <cstdint>
#include <optional>

namespace tessel {

// 32 slots of one AES-128 key each. Slots 4, 5 and 6 are the transport, programming and work
// keys of the issuing operations.
struct KeyTable {
    uint8_t Slot[32][16];
};

// The card in the field; all zero means no card is known.
struct CardState {
    uint8_t Sak;
    uint8_t UidLength;
    uint8_t Uid[10];
    uint8_t Activation;  // 0 none, 1 selected, 2 selected and activated for ISO 14443-4
    std::optional<uint8_t> AuthSlot;  // slot that authenticated last; none without a session
    uint32_t KeyMask;                 // bit i set: slot i is tried by the authentication
};

}  // namespace tessel

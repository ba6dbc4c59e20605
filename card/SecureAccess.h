#pragma once

#include <cstdint>

#include "link/ZeltaLib.h"

namespace tessel {

// MAC-protected block read, block write and encrypted key write, each after authenticating with
// key B of the sector. 0 when the card confirmed; else the failure code. Every failure clears
// AuthSlot. Pass LogMark::KeyMaterial when the block's 16 bytes are a key in clear.

// On success ReplyData holds PCB, 0x90 and the 16 bytes of the block (bytes 2..17).
uint8_t ReadBlock(TZeltaLib& link, CardContext& context, uint8_t block,
                  LogMark mark = LogMark::Full);

// Writes TransmitData bytes 1..16.
uint8_t WriteBlock(TZeltaLib& link, CardContext& context, uint8_t block,
                   LogMark mark = LogMark::Full);

// Writes the key of KeyTable slot `slot` as key A (keyB 0) or key B (keyB not 0) of the sector.
uint8_t WriteKey(TZeltaLib& link, CardContext& context, uint8_t sector, uint8_t slot,
                 uint8_t keyB);

}  // namespace tessel

#pragma once

#include <cstdint>

#include "card/CardResult.h"
#include "link/ZeltaLib.h"

namespace tessel {

// MAC-protected block read, block write and encrypted key write, each after authenticating with
// key B of the sector. Ok() only when the card confirmed with an answer that carries the
// session's MAC; else why not (KeyRefused: the card refused every key tried). Every failure
// clears AuthSlot, so the next operation authenticates again. Pass LogMark::KeyMaterial when the
// block's 16 bytes are a key in clear.

// On success ReplyData holds PCB, 0x90 and the 16 bytes of the block (bytes 2..17).
CardResult ReadBlock(TZeltaLib& link, CardContext& context, uint8_t block,
                     LogMark mark = LogMark::Full);

// Writes TransmitData bytes 1..16.
CardResult WriteBlock(TZeltaLib& link, CardContext& context, uint8_t block,
                      LogMark mark = LogMark::Full);

// Writes the key of KeyTable slot `slot` as key A (keyB 0) or key B (keyB not 0) of the sector.
CardResult WriteKey(TZeltaLib& link, CardContext& context, uint8_t sector, uint8_t slot,
                    uint8_t keyB);

}  // namespace tessel

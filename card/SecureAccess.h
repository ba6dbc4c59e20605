#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "card/CardChannel.h"
#include "card/CardResult.h"
#include "link/ExecuteCommand.h"

namespace tessel {

// MAC-protected block read, block write and encrypted key write, each after authenticating with
// key B of the sector. Ok() only when the card confirmed with an answer that carries the
// session's MAC; else why not (KeyRefused: the card refused every key tried; AnswerUnproven: an
// answer without that MAC, which is no refusal). Every failure clears AuthSlot, so the next
// operation authenticates again. Pass LogMark::KeyMaterial when the block's 16 bytes are a key
// in clear.

// A read's result and, when Ok(), the 16 bytes of the block; all zero otherwise.
struct BlockRead : CardResult {
    std::array<uint8_t, 16> Block{};
};

// A caller that reads a key (LogMark::KeyMaterial) wipes Block when done.
BlockRead ReadBlock(CardChannel& channel, uint8_t block, LogMark mark = LogMark::Full);

CardResult WriteBlock(CardChannel& channel, uint8_t block, std::span<const uint8_t, 16> data,
                      LogMark mark = LogMark::Full);

// Writes the key of KeyTable slot `slot` as key A or key B of the sector.
enum class SectorKey : uint8_t { A, B };
CardResult WriteKey(CardChannel& channel, uint8_t sector, uint8_t slot, SectorKey key);

}  // namespace tessel

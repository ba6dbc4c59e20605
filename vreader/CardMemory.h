#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tessel::vreader {

using Block = std::array<uint8_t, 16>;
using AesKey = std::array<uint8_t, 16>;

enum class CardSize { TwoK, FourK };

// Card-level key addresses.
constexpr uint16_t kCardMasterKey = 0x9000;
constexpr uint16_t kLevel3SwitchKey = 0x9003;
constexpr uint16_t kLastCardKey = 0x9004;
constexpr uint16_t kFirstSectorKey = 0x4000;

// What a Mifare Plus card holds: identity, security level, AES keys by address and the blocks.
// Keys that were never written are absent.
struct CardMemory {
    std::vector<uint8_t> Uid;  // 4, 7 or 10 bytes
    CardSize Size = CardSize::FourK;
    int SecurityLevel = 0;  // 0, 1 or 3
    std::map<uint16_t, AesKey> Keys;
    std::array<Block, 256> Blocks{};

    bool operator==(const CardMemory&) const = default;
};

int SectorCount(CardSize size);
int BlockCount(CardSize size);
int SectorOfBlock(int block);
int FirstBlockOfSector(int sector);
int TrailerOfSector(int sector);
bool IsTrailer(int block);

// True when the card has this key address: sector keys of its sectors, card keys 0x9000..0x9004.
bool HasKeyAddress(CardSize size, uint16_t address);

// A card as it leaves the factory: level 0, no keys, transport trailers, block 0 with the UID.
CardMemory FactoryFreshCard(CardSize size, std::vector<uint8_t> uid);

// Answer to request and select acknowledge, as the card gives them in its current level.
std::array<uint8_t, 2> Atqa(const CardMemory& card);
uint8_t Sak(const CardMemory& card);

}  // namespace tessel::vreader

#include "vreader/CardMemory.h"

namespace tessel::vreader {

int SectorCount(CardSize size) {
    return size == CardSize::TwoK ? 32 : 40;
}

int BlockCount(CardSize size) {
    return size == CardSize::TwoK ? 128 : 256;
}

int SectorOfBlock(int block) {
    return block < 128 ? block / 4 : 32 + (block - 128) / 16;
}

int FirstBlockOfSector(int sector) {
    return sector < 32 ? 4 * sector : 128 + 16 * (sector - 32);
}

int TrailerOfSector(int sector) {
    return FirstBlockOfSector(sector) + (sector < 32 ? 3 : 15);
}

bool IsTrailer(int block) {
    return TrailerOfSector(SectorOfBlock(block)) == block;
}

bool HasKeyAddress(CardSize size, uint16_t address) {
    if (address >= kCardMasterKey && address <= kLastCardKey) return true;
    return address >= kFirstSectorKey && address < kFirstSectorKey + 2 * SectorCount(size);
}

CardMemory FactoryFreshCard(CardSize size, std::vector<uint8_t> uid) {
    CardMemory card;
    card.Size = size;
    card.Uid = std::move(uid);
    // Transport trailer: keys FF..FF, access bytes FF 07 80, general purpose byte 69.
    const Block trailer = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                           0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int sector = 0; sector < SectorCount(size); ++sector) {
        card.Blocks[TrailerOfSector(sector)] = trailer;
    }
    // Manufacturer block: the UID, for a 4-byte UID its check byte, then SAK and ATQA.
    Block& manufacturer = card.Blocks[0];
    size_t at = 0;
    for (uint8_t byte : card.Uid) manufacturer[at++] = byte;
    if (card.Uid.size() == 4) {
        manufacturer[at++] = card.Uid[0] ^ card.Uid[1] ^ card.Uid[2] ^ card.Uid[3];
    }
    const auto atqa = Atqa(card);
    manufacturer[at++] = Sak(card);
    manufacturer[at++] = atqa[0];
    manufacturer[at] = atqa[1];
    return card;
}

std::array<uint8_t, 2> Atqa(const CardMemory& card) {
    // Bits 7..6: UID size (single, double, triple); low bits: the 2K/4K anticollision pattern.
    const uint8_t sizeBits = card.Uid.size() == 4 ? 0x00 : card.Uid.size() == 7 ? 0x40 : 0x80;
    const uint8_t kind = card.Size == CardSize::TwoK ? 0x04 : 0x02;
    return {static_cast<uint8_t>(sizeBits | kind), 0x00};
}

uint8_t Sak(const CardMemory& card) {
    if (card.SecurityLevel == 1) return card.Size == CardSize::TwoK ? 0x08 : 0x18;
    return 0x20;
}

}  // namespace tessel::vreader

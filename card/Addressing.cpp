#include "card/Addressing.h"

namespace tessel {

// Results are bytes: arguments outside 0..255 / 0..39 wrap, as no caller passes them.

uint8_t BlockToSector(uint8_t block) {
    return static_cast<uint8_t>(block < 128 ? block / 4 : 32 + (block - 128) / 16);
}

uint8_t SectorFirstBlock(uint8_t sector) {
    return static_cast<uint8_t>(sector < 32 ? 4 * sector : 128 + 16 * (sector - 32));
}

uint8_t SectorFirstDataBlock(uint8_t sector) {
    return static_cast<uint8_t>(SectorFirstBlock(sector) + (sector == 0 ? 1 : 0));
}

uint8_t SectorTrailerBlock(uint8_t sector) {
    return static_cast<uint8_t>(SectorFirstBlock(sector) + (sector < 32 ? 3 : 15));
}

bool IsTrailerBlock(uint8_t block) {
    return SectorTrailerBlock(BlockToSector(block)) == block;
}

bool IsDataBlock(int block) {
    return block > 0 && block < 256 && !IsTrailerBlock(static_cast<uint8_t>(block));
}

int SectorKeyA(uint8_t sector) {
    return 0x4000 + 2 * sector;
}

int SectorKeyB(uint8_t sector) {
    return 0x4001 + 2 * sector;
}

}  // namespace tessel

#pragma once

#include <cstdint>

namespace tessel {

// Block and sector arithmetic of the 4 KB Mifare layout: sectors 0..31 of 4 blocks, 32..39 of 16.
uint8_t BlockToSector(uint8_t block);
uint8_t SectorFirstBlock(uint8_t sector);
uint8_t SectorFirstDataBlock(uint8_t sector);
uint8_t SectorTrailerBlock(uint8_t sector);
bool IsTrailerBlock(uint8_t block);
bool IsDataBlock(int block);
int SectorKeyA(uint8_t sector);
int SectorKeyB(uint8_t sector);

}  // namespace tessel

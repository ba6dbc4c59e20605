#pragma once

#include <cstdint>

#include "station/ReaderSettings.h"

namespace tessel {

// Block 4 of a programming card: the eight settings in card order, then eight zero bytes.
void PackSettings(const ReaderSettings& settings, uint8_t block[16]);

// The eight settings bytes of a programming card (card order) back into the record.
ReaderSettings UnpackSettings(const uint8_t bytes[8]);

}  // namespace tessel

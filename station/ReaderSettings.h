#pragma once

#include <cstdint>

namespace tessel {

// The reader settings of the Settings tab, in declaration order; a programming card carries
// them in another order (see SettingsPacking).
struct ReaderSettings {
    uint8_t Cell;
    uint8_t WorkingBlock;
    uint8_t NumberMode;
    uint8_t OutputBits;
    uint8_t InterfaceFlags;
    uint8_t Increment;
    uint8_t EnabledCells;
    uint8_t MifareStandard;
};

}  // namespace tessel

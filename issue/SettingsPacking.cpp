#include "issue/SettingsPacking.h"

namespace tessel {
namespace {

// Byte positions on the card.
enum : int {
    kCell = 0,
    kIncrement = 1,
    kInterfaceFlags = 2,
    kNumberMode = 3,
    kEnabledCells = 4,
    kOutputBits = 5,
    kWorkingBlock = 6,
    kMifareStandard = 7,
};

}  // namespace

void PackSettings(const ReaderSettings& settings, uint8_t block[16]) {
    for (int i = 0; i < 16; ++i) block[i] = 0;
    block[kCell] = settings.Cell;
    block[kIncrement] = settings.Increment;
    block[kInterfaceFlags] = settings.InterfaceFlags;
    block[kNumberMode] = settings.NumberMode;
    block[kEnabledCells] = settings.EnabledCells;
    block[kOutputBits] = settings.OutputBits;
    block[kWorkingBlock] = settings.WorkingBlock;
    block[kMifareStandard] = settings.MifareStandard;
}

ReaderSettings UnpackSettings(const uint8_t bytes[8]) {
    ReaderSettings settings{};
    settings.Cell = bytes[kCell];
    settings.Increment = bytes[kIncrement];
    settings.InterfaceFlags = bytes[kInterfaceFlags];
    settings.NumberMode = bytes[kNumberMode];
    settings.EnabledCells = bytes[kEnabledCells];
    settings.OutputBits = bytes[kOutputBits];
    settings.WorkingBlock = bytes[kWorkingBlock];
    settings.MifareStandard = bytes[kMifareStandard];
    return settings;
}

}  // namespace tessel

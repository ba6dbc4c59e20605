#pragma once

#include <cstdint>

namespace tessel {

// The reader's command codes, as the host sends them.
inline constexpr uint8_t kIdentifyCommand = 0x00;
inline constexpr uint8_t kSwitchRateCommand = 0x01;
inline constexpr uint8_t kCloseCommand = 0x03;
// Releases the card in the field; the search sends it after every good identification too.
inline constexpr uint8_t kReleaseCardCommand = 0x22;
inline constexpr uint8_t kShortDetectCommand = 0x43;
inline constexpr uint8_t kDetectCommand = 0x45;
inline constexpr uint8_t kTransparentCommand = 0x4A;

}  // namespace tessel

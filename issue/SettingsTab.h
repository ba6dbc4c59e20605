#pragma once

#include "issue/Workstation.h"

namespace tessel {

// Takes the Settings tab into station.Settings and key slots 4, 5 and 6. False (after its
// message) when the key text is short or the working block is forbidden.
bool ReadSettingsTab(Workstation& station);

}  // namespace tessel

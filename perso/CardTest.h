#pragma once

#include "issue/Workstation.h"

namespace tessel {

// Reports, sector by sector, which of the three issuing keys opens key A and key B.
void CardTestDump(Workstation& station);

}  // namespace tessel

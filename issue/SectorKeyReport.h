#pragma once

#include "station/Workstation.h"

namespace tessel {

// Reports, sector by sector, which of the three issuing keys opens key A and key B.
void ReportSectorKeys(Workstation& station);

}  // namespace tessel

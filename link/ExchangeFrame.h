#pragma once

#include <cstdint>

#include "link/ZeltaLib.h"

namespace tessel {

// ExchangeFrame with the request data taken from a place of the caller's choosing instead of
// TransmitData; the reader search sends its own requests this way and leaves the caller's data
// alone. dataReply, when given, tells a data reply from a status frame with status 0.
uint8_t ExchangeFrameFrom(TZeltaLib& link, uint8_t command, const uint8_t* data,
                          uint32_t dataLength, uint8_t timeoutUnits, bool* dataReply = nullptr);

}  // namespace tessel

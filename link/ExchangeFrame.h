#pragma once

#include <cstdint>
#include <span>

#include "link/ReaderLink.h"

namespace tessel {

// One request frame and its reply. Results:
//   0        a good data reply (LastReply/LastReplyLength hold it) or a status frame with status 0
//   2..254   the status byte of a good status frame
//   255      write or read failed, silence, time budget spent, a reply with a foreign command,
//            a second status 1, status 255, a request longer than 251 bytes, or a stop
// Status 1 asks for the identical request once more and is never returned. dataReply, when
// given, tells a data reply from a status frame with status 0.
uint8_t ExchangeFrame(ReaderLink& link, uint8_t command, std::span<const uint8_t> data,
                      uint8_t timeoutUnits, bool* dataReply = nullptr);

}  // namespace tessel

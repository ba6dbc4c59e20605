#pragma once

#include <cstdint>
#include <span>

#include "link/ReaderLink.h"

namespace tessel {

// What one request frame came to.
enum class FrameOutcome : uint8_t {
    Reply,   // a good data reply of the request's command; LastReply/LastReplyLength hold it
    Status,  // a good status frame; FrameResult::Status holds its status (never 1 or 255)
    // Write or read failed, silence, time budget spent, a reply with a foreign command, a second
    // status 1, status 255, a request longer than 251 bytes, or a stop.
    Failed,
};

struct FrameResult {
    FrameOutcome Outcome = FrameOutcome::Failed;
    uint8_t Status = 0;

    bool operator==(const FrameResult&) const = default;
};

// One request frame and its reply. Status 1 asks for the identical request once more and is
// never returned.
FrameResult ExchangeFrame(ReaderLink& link, uint8_t command, std::span<const uint8_t> data,
                          uint8_t timeoutUnits);

}  // namespace tessel

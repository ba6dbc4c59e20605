#pragma once

#include <cstdint>

namespace tessel {

// What one reader command came to, as the link saw it.
enum class LinkOutcome : uint8_t {
    Reply,       // a data reply arrived in this call; ReplyData and ReplyLength hold it
    Status,      // the reader answered with a status frame and no data
    NoReply,     // no valid reply after every attempt
    NoReader,    // no reader was connected and the search found none; nothing was sent
    LostReader,  // the reader was lost; the port is closed
    Stopped,     // the program is ending; nothing was sent
};

struct LinkResult {
    LinkOutcome Outcome = LinkOutcome::NoReply;
    uint8_t Status = 0;  // for Outcome::Status: the reader's status (0x55 read as 0, 0x07 as 6)

    bool IsReply() const { return Outcome == LinkOutcome::Reply; }
    // The reader cannot be reached or must not be used any more in this operation.
    bool EndsOperation() const {
        return Outcome == LinkOutcome::LostReader || Outcome == LinkOutcome::Stopped;
    }
    // The one-byte result of ExecuteCommand: 0 for a reply, the status, or 255.
    uint8_t Code() const {
        if (Outcome == LinkOutcome::Reply) return 0;
        if (Outcome == LinkOutcome::Status) return Status;
        return 255;
    }
};

// Whether the link may send a request again by itself after a failed attempt. A request that
// could be carried out twice by the card (an I-block) must never be repeated blindly.
enum class Repeat : uint8_t { Allowed, Never };

}  // namespace tessel

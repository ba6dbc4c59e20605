#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessel {

// What one reader command came to, as the link saw it.
enum class LinkOutcome : uint8_t {
    Reply,       // a data reply arrived in this call; LinkReply holds its bytes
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
    bool operator==(const LinkResult&) const = default;
};

// Largest data part of a reply: a frame's 512 bytes less sequence, command and CRC.
inline constexpr size_t kMaxReplyData = 508;

// One command's result and, for LinkOutcome::Reply, the reply's data bytes.
struct LinkReply {
    LinkReply() = default;
    LinkReply(LinkResult result) : Result(result) {}  // NOLINT: a result without data
    // A data reply; bytes beyond kMaxReplyData are cut.
    LinkReply(LinkResult result, std::span<const uint8_t> bytes) : Result(result) {
        Length = static_cast<uint32_t>(std::min(bytes.size(), kMaxReplyData));
        std::copy_n(bytes.begin(), Length, Data);
    }

    LinkResult Result;
    uint8_t Data[kMaxReplyData]{};
    uint32_t Length = 0;

    bool IsReply() const { return Result.IsReply(); }
    bool EndsOperation() const { return Result.EndsOperation(); }
    // The reply's bytes; empty unless a data reply arrived.
    std::span<const uint8_t> Bytes() const { return {Data, IsReply() ? Length : 0}; }
};

// Whether the link may send a request again by itself after a failed attempt. A request that
// could be carried out twice by the card (an I-block) must never be repeated blindly.
enum class Repeat : uint8_t { Allowed, Never };

}  // namespace tessel

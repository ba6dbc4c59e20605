#pragma once

#include <cstdint>
#include <span>

#include "link/LinkResult.h"
#include "link/ReaderLink.h"

namespace tessel {

// How a command appears in the traffic log. Commands that carry a key in clear are logged
// with their code and result only.
enum class LogMark { Full, KeyMaterial };

// Runs one reader command with data as its request data: searches for the reader when no port
// is open, logs, retries (unless repeat is Never) and maps the result. The reply comes back by
// value; a caller that marked the command KeyMaterial wipes it when done.
LinkReply RunCommand(ReaderLink& link, uint8_t command, std::span<const uint8_t> data,
                     LogMark mark = LogMark::Full, Repeat repeat = Repeat::Allowed);

// Searches the ports for the reader and asks it who it is, as the program does once at start;
// true when a reader answered. What the search met is on the link's window and in the link's
// refused ports.
bool FindReader(ReaderLink& link);

}  // namespace tessel

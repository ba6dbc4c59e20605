#pragma once

#include <string>
#include <vector>

#include "link/ReaderLink.h"

namespace tessel {

// No reader is connected: the last search found none, or the reader was lost and not found again.
bool NoReader(const ReaderLink& link);

// The ports the last search could not open, while no reader is connected; none otherwise.
std::vector<OpenResult> RefusedPorts(const ReaderLink& link);

// One line per port the last search could not open: the device, the fault, and what the operator
// can do about it. Empty while a reader is connected.
std::vector<std::string> PortProblemLines(const ReaderLink& link);

}  // namespace tessel

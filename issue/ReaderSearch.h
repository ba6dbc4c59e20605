#pragma once

#include "link/ZeltaLib.h"

namespace tessel {

// Searches the ports for the reader and asks it who it is, as the program does once at start;
// true when a reader answered. What the search met is on the link's window and in
// PortProblemsText.
bool FindReader(TZeltaLib& link);

}  // namespace tessel

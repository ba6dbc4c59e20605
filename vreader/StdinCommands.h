#pragma once

#include <ostream>
#include <string>

#include "vreader/Deck.h"
#include "vreader/VirtualReader.h"

namespace tessel::vreader {

// Runs one line of tessel-vreader's standard input: "put FILE", "remove", "list" or "quit".
// Answers go to out, refusals to errors; a refused "put" leaves the field as it was. False on
// quit.
bool RunCommand(const std::string& line, Deck& deck, VirtualReader& reader, std::ostream& out,
                std::ostream& errors);

}  // namespace tessel::vreader

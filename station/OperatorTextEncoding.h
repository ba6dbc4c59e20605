#pragma once

#include <optional>
#include <string>

#include "station/OperatorText.h"

namespace tessel {

// A text as the register keeps it: its identifier's name and its values, so that any window
// shows it in its own language. A small JSON object:
//   {"text":"HoldsWorkKeyAndBlock","values":["2","9"]}
std::string EncodeOperatorText(const OperatorText& text);

// The text that EncodeOperatorText wrote; none for anything else, such as a text the register
// kept as it was shown, or an identifier this program does not know.
std::optional<OperatorText> DecodeOperatorText(const std::string& stored);

}  // namespace tessel

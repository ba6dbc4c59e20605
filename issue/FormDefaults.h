#pragma once

#include <string>
#include <vector>

#include "station/Operator.h"

namespace tessel {

// The six entries of the key list: "// Default Key" and five "// Test Key", each the key text
// followed by four blanks and the comment.
std::vector<std::string> KeyPresetTexts();

// The controls' values when the window opens (the sixth preset selected).
FormValues StartFormValues();

}  // namespace tessel

#pragma once

#include <optional>

#include "desk/DeskText.h"
#include "station/Workstation.h"

namespace tessel {

// What the operator is told about the settings file's work key when it is not the one in use:
// why it is unavailable, or that a published test key was chosen at start. None when the key is
// there.
std::optional<DeskText> SettingsWorkKeyNote(const Workstation& station);

}  // namespace tessel

#pragma once

#include "station/Workstation.h"

namespace tessel {

// Takes the Settings tab into station.Settings and key slots 4, 5 and 6; a key loaded from a
// programming card is wiped once the key list names another entry. False (after its message)
// when the key text is short or the working block is forbidden.
bool ReadSettingsTab(Workstation& station);

}  // namespace tessel

namespace tessel {

// Shows the eight settings bytes of a programming card (card order) on the Settings tab.
void ShowSettings(Workstation& station, const uint8_t settings[8]);

// The tab's handlers, on the control values.
void OnFormatKindChanged(FormValues& form);
void OnNumberModeChanged(FormValues& form);
void OnWorkingBlockChanged(FormValues& form);

// Clamps every spin edit's value to its range, as the window's spin edits do.
void ClampSpinEdits(FormValues& form);

}  // namespace tessel

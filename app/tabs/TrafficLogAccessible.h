#pragma once

// Makes the traffic log readable by assistive technology: its lines as one read-only text with
// the line selection as the text selection. Installed once, by the first log view.
void InstallTrafficLogAccessible();

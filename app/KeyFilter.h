#pragma once

namespace tessel {

// What a character typed into the key list becomes: a to z upper-cased; digits, A to F, blank,
// backspace, "." and "-" pass; anything else (control characters and non-Latin letters too)
// gives 0, meaning the keystroke is dropped.
char32_t FilterKeyChar(char32_t typed);

}  // namespace tessel

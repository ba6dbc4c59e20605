#pragma once

#include <QString>
#include <string>

#include "station/OperatorText.h"

// What the card operations say, in the window's language, with its values put in. The text they
// say (TextPattern) is the translation's source in the context "Operations"; a text said in
// English has no translation and shows as it is.
QString TranslatedText(const tessel::OperatorText& text);

// A text the register kept as the operations wrote it (what a card holds after a failed write),
// in the window's language: the operations' text it was made from is found again, values and all.
// A text that none of them made is shown as it came.
QString TranslateStoredText(const std::string& utf8);

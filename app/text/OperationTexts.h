#pragma once

#include <QString>
#include <string>

#include "station/OperatorText.h"

// The translation's source of what the card operations say, in the context "Operations": the
// Russian text, with %1, %2, ... where the values go. None for a text that the operations say in
// English: that one is shown as it is in every language.
const char* TranslationSource(tessel::TextId id);

// What the card operations say, in the window's language, with its values put in.
QString TranslatedText(const tessel::OperatorText& text);

// A text the register kept as the operations wrote it (what a card holds after a failed write),
// in the window's language: the operations' text it was made from is found again, values and all.
// A text that none of them made is shown as it came.
QString TranslateStoredText(const std::string& utf8);

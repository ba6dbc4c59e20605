#pragma once

#include <QString>

#include "station/OperatorText.h"

// The language of the window's texts: the one the application chose at its start, Russian
// without an application of the program's own.
tessel::TextLanguage WindowLanguage();

// What the card operations say, in the window's language, with its values put in.
QString TranslatedText(const tessel::OperatorText& text);

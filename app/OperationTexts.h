#pragma once

#include <QString>
#include <string>

// The card operations below the window are Qt-free and speak to the operator in UTF-8 text. This
// gives such a text in the window's language: the translation of the text itself, or of the
// operation's pattern it was made from (numbers put in where the pattern has %1, %2). Texts the
// translation does not know are shown as they came.
QString TranslateOperationText(const std::string& utf8);

#pragma once

#include <string>
#include <vector>

#include "station/CardRegister.h"
#include "station/OperatorText.h"

namespace tessel {

// The field separator a spreadsheet reads where numbers are written with this decimal separator:
// ";" where it is a comma, else ",".
char CsvSeparator(const std::string& decimalPoint);

// The rows as a spreadsheet opens them: UTF-8 with a byte-order mark, a header line, the
// journal's columns with the time also in UTC, fields quoted where they must be, lines ending in
// CRLF. A text that a spreadsheet would take for a formula (it begins with "=", "+", "-", "@", a
// tab or a carriage return) is written quoted behind an apostrophe, so that it shows as text;
// the numbers the journal writes itself stay numbers.
std::string JournalCsv(const std::vector<RegisterRow>& rows, char separator, TextLanguage language);

}  // namespace tessel

#pragma once

#include <string>
#include <vector>

#include "issue/CardRegister.h"

namespace tessel {

// The journal's columns and a row's texts, the same on the tab and in the exported file.
const std::vector<std::string>& JournalColumns();
std::vector<std::string> JournalFields(const RegisterRow& row);

// Kinds of operation as the journal names them.
std::string KindLabel(const std::string& kind);
const std::vector<std::string>& JournalKinds();

// The rows as CSV: UTF-8, a header line, fields quoted where they must be, lines ending in CRLF.
std::string JournalCsv(const std::vector<RegisterRow>& rows);

}  // namespace tessel

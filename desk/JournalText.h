#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "station/CardRegister.h"
#include "station/OperatorText.h"

namespace tessel {

// The journal's columns, in their order: the same in a window's table and in the exported file.
enum class JournalColumn : uint8_t {
    Time,  // local, with its offset from UTC
    Kind,
    Uid,
    Facility,
    Code,
    Cell,
    Mode,
    Level,
    Outcome,
    HoldsCode,
    Removed,  // local time
    OnCard,   // what a failed card holds
    Workstation,
    User,
};
inline constexpr size_t kJournalColumnCount = static_cast<size_t>(JournalColumn::User) + 1;

// The columns' names and a row's texts, one for each column.
std::vector<std::string> JournalColumns(TextLanguage language);
std::vector<std::string> JournalFields(const RegisterRow& row, TextLanguage language);
// The name of the column that an exported file adds after the local time: the time in UTC.
std::string JournalUtcTimeColumn(TextLanguage language);

// The columns whose fields are whole numbers that the journal writes itself, never a text taken
// from the register.
bool IsNumberColumn(JournalColumn column);

// Kinds of operation as the journal names them; the list's own order. A kind it does not know
// is shown as the register keeps it.
const std::vector<std::string>& JournalKinds();
std::string JournalKindLabel(const std::string& kind, TextLanguage language);

// The question before a card is marked lost: its UID, then each code that it holds by the held
// rows (HeldCodeRows) with its outcome, or that it holds none.
std::string LostCardQuestion(const std::string& uid, const std::vector<RegisterRow>& held,
                             TextLanguage language);

// What a card holds as the register keeps it: a text kept by its identifier is shown with its
// values; a text that an older program kept as it was shown stays as it is.
std::string CardHoldsText(const std::string& stored, TextLanguage language);

}  // namespace tessel

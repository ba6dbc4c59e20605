#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessel {

// Everything the card operations say to the operator, by what it says. Its Russian text is in
// OperatorText.cpp; the window translates the identifier, and its translation source
// (app/OperationTexts.cpp, where lupdate reads it) is held to the same text by a test.
enum class TextId : uint8_t {
    // Card status panel and messages
    NoCard,
    NoReader,
    WorkingCard,
    WorkingCardNumber,  // facility, code
    NewReaderCard,      // cell in hexadecimal
    SystemReaderCard,   // cell in hexadecimal
    ReadFailed,
    WriteFailed,
    NoData,
    UnknownCard,
    NotNeeded,
    AlreadyClean,
    RemoveWorkingCardFirst,
    ProgrammingCard,
    ProgrammingCardSure,
    ProgrammingCardReallySure,
    WrongKeyLength,
    SettingsWorkKeyUnavailable,  // reason
    ForbiddenBlock,
    // Personalisation
    KeyWriteFailed,
    AccessWriteFailed,
    Level0To1Failed,
    CardLost,
    Level1To3Failed,
    FinalCheckFailed,
    AlreadyLevel3,
    Personalised,
    // The register
    RegisterUnavailable,  // reason
    CodeBeingWritten,     // code, UID
    CodeHeld,             // code, UID, time
    CodeUnknown,          // code, UID, time
    IssueCode,            // code
    ReplaceCode,
    CodeJustTaken,  // code, UID
    WriteUnproven,  // UID, code
    ConfirmLost,    // reason
    FailureLost,    // reason
    // What a card holds after a failed write, kept in the register's journal
    HoldsWorkKeyOnly,       // sector
    HoldsWorkKeyAndBlock,   // sector, block
    HoldsBlockOrNumber,     // block
    HoldsKeyBUnknown,       // sector
    HoldsKeyAUnknown,       // sector
    HoldsBlockOrZeros,      // block
    HoldsZerosAndSomeKeys,  // block
    HoldsProgrammingPartCleared,
    HoldsBlockOrSignature,   // block
    HoldsSignatureSomeKeys,  // block
    HoldsProgrammingBlocksPart,
    HoldsProgrammingKeysPart,
    HoldsOtherNumber,
    // The card test report
    ReportSearching,
    ReportNoCard,
    ReportNoReader,
    // Said in English, in every language
    Ok,
    ProgrammingCardFound,
    CleanCardFound,
    UnknownCardFound,
    ProgrammingKeyUnavailable,  // reason
};
// How many identifiers there are: the last one above, plus one.
inline constexpr size_t kTextIdCount = static_cast<size_t>(TextId::ProgrammingKeyUnavailable) + 1;

// One thing said: what it says and the values it says it with, in the order of its text's %1,
// %2, ... %9.
struct OperatorText {
    OperatorText(TextId id, std::vector<std::string> args = {}) : Id(id), Args(std::move(args)) {}

    TextId Id;
    std::vector<std::string> Args;

    bool operator==(const OperatorText&) const = default;
};

// The text of an identifier as the operations say it, with %1, %2, ... where the values go.
const char* TextPattern(TextId id);

// The text as the operator reads it in the window's own language, values put in.
std::string RenderText(const OperatorText& text);

}  // namespace tessel

#pragma once

#include <cstdint>
#include <string>

#include "issue/Workstation.h"

namespace tessel {

// Texts that several issuing operations show.
inline constexpr char kMessageOk[] = "OK";
inline constexpr char kMessageWriteFailed[] = "Ошибка записи";
inline constexpr char kMessageUnknownCard[] = "Неизвестная карта";
inline constexpr char kMessageProgrammingCard[] = "!!! Это карта программирования !!!";

// Key slots of the issuing operations.
inline constexpr uint8_t kTransportKeySlot = 4;
inline constexpr uint8_t kProgrammingKeySlot = 5;
inline constexpr uint8_t kWorkKeySlot = 6;

// Sector 1 of programming and new-reader initialisation cards, and its three data blocks.
inline constexpr uint8_t kProgrammingSector = 1;
inline constexpr uint8_t kSettingsBlock = 4;
inline constexpr uint8_t kWorkKeyBlock = 5;
inline constexpr uint8_t kIssuingValuesBlock = 6;

// Modal boxes with the single button OK.
void ShowInformation(Workstation& station, const std::string& text);
void ShowWarning(Workstation& station, const std::string& text);
void ShowError(Workstation& station, const std::string& text);

// The 16 bytes that the next WriteBlock writes (TransmitData bytes 1..16). Every exchange with
// the card overwrites the transmit area, so fill it right before each write.
uint8_t* BlockBuffer(Workstation& station);
void ClearBlockBuffer(Workstation& station);

// Writes the key of a slot as key A, then as key B of the sector; false at the first failure.
bool WriteSectorKeys(Workstation& station, uint8_t sector, uint8_t slot);

// The closing identification that shows the card as it now is; skipped once the reader is lost
// or the program is ending, since nothing more goes to the card then.
void IdentifyAgain(Workstation& station);

// The card layer's view of the card in the field.
inline CardContext& Card(Workstation& station) {
    return station.Link.Context;
}

}  // namespace tessel

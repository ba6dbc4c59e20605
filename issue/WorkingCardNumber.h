#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "card/CardRecords.h"
#include "station/Workstation.h"

namespace tessel {

// The number length in bits for an output length: 48 for DS1990 emulation (0), else the output
// length itself, kept within 1..64.
int NumberLength(uint8_t outputBits);

// The number modes that put the UID on the card instead of a facility and code: mode 1 only when
// the card proved the key, mode 3 without authentication. Modes 0 and 2 carry the code.
inline constexpr int kModeUidOnSuccess = 1;
inline constexpr int kModeUidWithoutAuth = 3;

// The card number N for a number mode: the UID (least significant byte first) in mode 1, none in
// mode 3, else mask + ((facility << 16) | code) modulo 2^64 with the mask text's first byte most
// significant.
std::optional<uint64_t> ComposeCardNumber(uint8_t numberMode, int32_t facility, int code,
                                          const std::string& maskText, const CardState& card);

// Bytes 0..7 of the working block: N cut to `length` bits and left-aligned, most significant
// byte first.
void EncodeWorkingNumber(uint64_t number, int length, uint8_t bytes[8]);

// A working block as it is shown: facility bits 16..23, code bits 0..15, and the number with its
// low 24 bits cleared as a mask text.
struct ShownWorkingNumber {
    uint64_t Number;
    int Facility;
    int Code;
    std::string MaskText;
};
ShownWorkingNumber DecodeWorkingNumber(const uint8_t bytes[8], int length);

// Shows the working block that IdentifyCard has just read (its bytes 0..7 hold the number) in
// status panel 1 and in the check group of the issuing tab, with the number length of the
// settings the operation took before it (ReadSettingsTab).
void ShowWorkingCard(Workstation& station, std::span<const uint8_t, 16> block);

}  // namespace tessel

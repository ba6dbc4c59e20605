/*
 * Builds the 64-bit card number from facility, code and mask, or from the UID, and converts it to
 * and from the first eight bytes of a working block. ComposeCardNumber feeds EncodeWorkingNumber;
 * DecodeWorkingNumber reverses the packing for ShowWorkingCard. Both directions must use the same
 * length, since a different one shifts every field.
 */
#include "issue/WorkingCardNumber.h"

#include <string>

#include "issue/HexText.h"

namespace tessel {
namespace {

// Lengths outside 1..64 would make the shifts below undefined.
int ValidLength(int length) {
    return length < 1 ? 1 : (length > 64 ? 64 : length);
}

// Length 64 is handled apart because shifting a 64-bit value by 64 is undefined.
uint64_t LowBits(uint64_t value, int length) {
    return length == 64 ? value : value & ((uint64_t{1} << length) - 1);
}

}  // namespace

int NumberLength(uint8_t outputBits) {
    if (outputBits == 0) return 48;
    // A length beyond 64 can only come from a foreign programming card; keep the shifts defined.
    return outputBits > 64 ? 64 : outputBits;
}

std::optional<uint64_t> ComposeCardNumber(uint8_t numberMode, int32_t facility, int code,
                                          const std::string& maskText, const CardState& card) {
    if (numberMode == kModeUidWithoutAuth) return std::nullopt;
    if (numberMode == kModeUidOnSuccess) {
        uint64_t number = 0;
        const int length = card.UidLength < 8 ? card.UidLength : 8;
        // The cap of eight bytes keeps the shift at 56 or less; UID bytes 04 A1 give 0xA104.
        for (int i = 0; i < length; ++i) number |= uint64_t{card.Uid[i]} << (8 * i);
        return number;
    }
    uint8_t maskBytes[8];
    ParseHexBytes(maskText.c_str(), maskBytes, 8);
    uint64_t mask = 0;
    for (uint8_t byte : maskBytes) mask = (mask << 8) | byte;
    const uint64_t facilityBits = static_cast<uint64_t>(static_cast<int64_t>(facility)) << 16;
    const uint64_t codeBits = static_cast<uint64_t>(static_cast<int64_t>(code));
    // The mask is added, not ORed, so overlapping bits carry: mask 0x10000 with facility 1 and
    // code 0 gives 0x20000.
    return mask + (facilityBits | codeBits);
}

void EncodeWorkingNumber(uint64_t number, int length, uint8_t bytes[8]) {
    length = ValidLength(length);
    // Facility 12 and code 345 make 0x0C0159; at length 48 the shift is 16 and the bytes are 00 00
    // 00 0C 01 59 00 00.
    const uint64_t word = LowBits(number, length) << (64 - length);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (56 - 8 * i));
}

ShownWorkingNumber DecodeWorkingNumber(const uint8_t bytes[8], int length) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
    const uint64_t number = word >> (64 - ValidLength(length));
    uint8_t top[5];
    // These are bits 63 to 24, so a facility above 255 spills into the mask text: 300 shows as
    // facility 44 with 1 in the last mask byte.
    for (int i = 0; i < 5; ++i) top[i] = static_cast<uint8_t>(number >> (56 - 8 * i));
    return {number, static_cast<int>((number >> 16) & 0xFF), static_cast<int>(number & 0xFFFF),
            FormatShownMaskText(top)};
}

void ShowWorkingCard(Workstation& station, std::span<const uint8_t, 16> block) {
    const int length = NumberLength(station.Settings.OutputBits);
    const ShownWorkingNumber shown = DecodeWorkingNumber(block.data(), length);

    station.Ui.SetCardStatus(
        {TextId::WorkingCardNumber, {std::to_string(shown.Facility), std::to_string(shown.Code)}});

    // The form is read afresh so that only the check fields change.
    FormValues form = station.Ui.ReadForm();
    form.CheckFacility = shown.Facility;
    form.CheckCode = shown.Code;
    form.CheckMask = shown.MaskText;
    station.Ui.WriteForm(form);
}

}  // namespace tessel

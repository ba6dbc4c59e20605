#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "vreader/CardMemory.h"

namespace tessel::test {

// A UID of 4, 7 or 10 bytes, the same every time for one length.
inline std::vector<uint8_t> TestUid(int length) {
    std::vector<uint8_t> uid(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) uid[i] = static_cast<uint8_t>(0x11 * (i + 1));
    if (length > 4) uid[0] = 0x04;
    return uid;
}

// Key A and key B of one sector.
inline void SetSectorKeys(vreader::CardMemory& card, int sector, const vreader::AesKey& key) {
    const auto keyA = static_cast<uint16_t>(vreader::kFirstSectorKey + 2 * sector);
    card.Keys[keyA] = key;
    card.Keys[static_cast<uint16_t>(keyA + 1)] = key;
}

// The card master key and the other card-level keys.
inline void SetCardLevelKeys(vreader::CardMemory& card, const vreader::AesKey& key) {
    for (uint16_t address = vreader::kCardMasterKey; address <= vreader::kLastCardKey; ++address)
        card.Keys[address] = key;
}

// A level-3 card with key for both keys of every sector, as the personalisation leaves it with
// the transport key; the card-level keys stay as the factory left them.
inline vreader::CardMemory Level3Card(const vreader::AesKey& key, std::vector<uint8_t> uid,
                                      vreader::CardSize size = vreader::CardSize::FourK) {
    vreader::CardMemory card = vreader::FactoryFreshCard(size, std::move(uid));
    card.SecurityLevel = 3;
    for (int sector = 0; sector < vreader::SectorCount(size); ++sector)
        SetSectorKeys(card, sector, key);
    return card;
}

}  // namespace tessel::test

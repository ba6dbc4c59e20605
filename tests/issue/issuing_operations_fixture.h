#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "issue/CardKinds.h"
#include "issue/IssuingOperations.h"
#include "station/KnownKeys.h"
#include "tests/support/WorkstationRig.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

using vreader::Block;
using vreader::CardMemory;

// The key list's preset selected at start: the work key of these tests.
inline const AesKey& kWorkKey = kAlternativeCheckKey;
inline const std::vector<uint8_t> kSevenByteUid = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr int kWorkingBlock = 8;  // the start value of the Settings tab
constexpr int kWorkingSector = 2;

inline uint16_t KeyAddressA(int sector) {
    return static_cast<uint16_t>(0x4000 + 2 * sector);
}

// A level-3 card with the transport key in every sector, as the personalisation leaves it.
inline CardMemory CleanCard(std::vector<uint8_t> uid = kSevenByteUid) {
    return Level3Card(kTransportKey, std::move(uid));
}

inline void PutSignature(CardMemory& card, int block, uint8_t cell) {
    std::copy(std::begin(CardSignature), std::end(CardSignature), card.Blocks[block].begin());
    card.Blocks[block][15] = cell;
}

// A clean card with the work key in the working sector and a number in the working block.
inline CardMemory WorkingCard(Block number = {0, 0, 0, 0x0C, 0x01, 0x59}) {
    CardMemory card = CleanCard();
    SetSectorKeys(card, kWorkingSector, kWorkKey);
    card.Blocks[kWorkingBlock] = number;
    return card;
}

inline CardMemory NewReaderCard(uint8_t cell) {
    CardMemory card = CleanCard();
    PutSignature(card, 4, cell);
    return card;
}

inline CardMemory SystemReaderCard(uint8_t cell) {
    CardMemory card = WorkingCard();
    PutSignature(card, kWorkingBlock, cell);
    return card;
}

// Sector 1 behind the programming key, blocks 4 to 6 as given.
inline CardMemory ProgrammingCard(CardMemory card, Block settings, Block key, Block values) {
    SetSectorKeys(card, 1, kDefaultProgrammingKey);
    card.Blocks[4] = settings;
    card.Blocks[5] = key;
    card.Blocks[6] = values;
    return card;
}

// A level-3 card that no key of the workstation opens.
inline CardMemory ForeignCard() {
    CardMemory card = CleanCard();
    const AesKey foreign = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
                            0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    for (int sector = 0; sector < 40; ++sector) SetSectorKeys(card, sector, foreign);
    return card;
}

using Said = std::vector<std::pair<std::string, MessageIcon>>;

// The workstation linked to the in-process virtual reader, operated by a script. The fixture's
// RemoveCard takes the card out of the field; the removal operation is tessel::RemoveCard.
class IssuingTest : public ::testing::Test, public WorkstationRig {
  protected:
    std::shared_ptr<vreader::MifarePlusCard> card;

    // Puts a card into the field and forgets what earlier steps said.
    void Put(CardMemory memory) {
        card = Reader.PutCard(std::move(memory));
        Ui.Messages.clear();
        Ui.CardStatuses.clear();
    }

    // The messages shown, with their icons.
    Said Messages() const {
        Said said;
        for (const auto& m : Ui.Messages) said.emplace_back(m.Text, m.Icon);
        return said;
    }

    // How many card commands an identification of such a card takes, counted after one
    // identification has run, as it has before every fault aimed by this number.
    uint32_t CardCommandsOfIdentification(const CardMemory& memory) {
        for (int run = 0; run < 2; ++run) {
            Put(memory);
            Reader.ResetCounters();
            ReadWorkingCard(Station);
        }
        return Reader.CardCommands();
    }

    const CardMemory& Memory() const { return card->Memory(); }
    const Block& BlockAt(int block) const { return Memory().Blocks[block]; }
    AesKey KeyA(int sector) const { return Memory().Keys.at(KeyAddressA(sector)); }
    AesKey KeyB(int sector) const { return Memory().Keys.at(KeyAddressA(sector) + 1); }
};

inline Block BlockOf(std::vector<uint8_t> head) {
    Block block{};
    std::copy(head.begin(), head.end(), block.begin());
    return block;
}

}  // namespace tessel::test

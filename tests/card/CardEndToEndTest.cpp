#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "card/CardPresence.h"
#include "card/ChannelState.h"
#include "card/SecureAccess.h"
#include "card/SecureSession.h"
#include "link/LinkState.h"
#include "tests/card/HexBytes.h"
#include "tests/card/VirtualCardLink.h"
#include "tests/support/VirtualReaderFixture.h"
#include "vreader/CardMemory.h"

namespace tessel {
namespace {

using test::Hex;
using Bytes = std::vector<uint8_t>;

CardResult Raw(CardChannel& channel, const Bytes& command, LogMark mark = LogMark::Full) {
    uint8_t answer[kAnswerBufferSize];
    return ExchangeBlock(channel, command, answer, mark);
}

Bytes WritePerso(int address, uint8_t fill) {
    Bytes command = {0xA8, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    command.resize(19, fill);
    return command;
}

// A factory-fresh card taken to level 3 by raw commands, then used through the secure session.
TEST(CardEndToEnd, PersonaliseWriteReadAndChangeKeyB) {
    test::VirtualCardLink fixture;
    CardChannel& channel = fixture.Channel;
    auto card = fixture.Reader.PutCard(
        vreader::FactoryFreshCard(vreader::CardSize::FourK, Hex("04A1B2C3D4E5F6")));
    const uint8_t transport = 0x44, fresh = 0x66;
    for (const auto [slot, fill] : {std::pair<uint8_t, uint8_t>{4, transport}, {6, fresh}}) {
        uint8_t key[16];
        std::memset(key, fill, sizeof key);
        SetKeySlot(channel, slot, key);
    }

    ReleaseCard(channel);
    ASSERT_TRUE(ActivateCard(channel).Ok());
    for (int address = 0x4000; address <= 0x404F; ++address)
        ASSERT_TRUE(Raw(channel, WritePerso(address, transport), LogMark::KeyMaterial).Ok());
    for (int address = 0x9000; address <= 0x9003; ++address)
        ASSERT_TRUE(Raw(channel, WritePerso(address, transport), LogMark::KeyMaterial).Ok());
    ASSERT_TRUE(Raw(channel, Hex("AA")).Ok());

    ReleaseCard(channel);
    ASSERT_TRUE(ActivateCard(channel).Ok());
    ASSERT_TRUE(AuthenticateWithKey(channel, KeySlot(channel, 4).data(), 0x9003).Ok());
    EXPECT_EQ(card->Memory().SecurityLevel, 3);

    ReleaseCard(channel);
    ASSERT_TRUE(ActivateCard(channel).Ok());
    TryKeySlots(channel, 1u << 4 | 1u << 6);
    const Bytes data = Hex("DEADBEEF000102030405060708090A0B");
    ASSERT_TRUE(WriteBlock(channel, 8, std::span<const uint8_t, 16>(data.data(), 16)).Ok());
    BlockRead read = ReadBlock(channel, 8);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(Bytes(read.Block.begin(), read.Block.end()), data);
    EXPECT_EQ(AuthenticatedSlot(channel), 4);

    ASSERT_TRUE(WriteKey(channel, 2, 6, SectorKey::B).Ok());
    ReleaseCard(channel);
    ASSERT_TRUE(ActivateCard(channel).Ok());
    TryKeySlots(channel, 1u << 4 | 1u << 6);
    read = ReadBlock(channel, 8);
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(AuthenticatedSlot(channel), 6);
    EXPECT_EQ(Bytes(read.Block.begin(), read.Block.end()), data);

    // No key ever reached the log: the perso writes show their code and result only.
    for (const auto& line : fixture.Window.LogLines) {
        EXPECT_EQ(line.find("44 44 44"), std::string::npos) << line;
        EXPECT_EQ(line.find("66 66 66"), std::string::npos) << line;
    }
}

// Two readers in one program, each with its own link and card channel, worked in turns: each
// keeps its own frame numbers, block numbers, key slots and session.
TEST(CardEndToEnd, TwoLinksAndChannelsWorkSideBySide) {
    using Fixture = test::VirtualReaderFixture;
    test::VirtualCardLink first, second;
    const uint8_t firstFill = 0x11, secondFill = 0x22;
    vreader::AesKey firstKey, secondKey;
    firstKey.fill(firstFill);
    secondKey.fill(secondFill);
    auto firstCard = first.Reader.PutCard(Fixture::Level3Memory(firstKey));
    auto secondCard = second.Reader.PutCard(Fixture::Level3Memory(secondKey));
    // The same slot holds each card's own key: a shared table would open only one of them.
    SetKeySlot(first.Channel, 3, firstKey);
    SetKeySlot(second.Channel, 3, secondKey);
    for (CardChannel* channel : {&first.Channel, &second.Channel}) {
        ASSERT_TRUE(ActivateCard(*channel).Ok());
        TryKeySlots(*channel, 1u << 3);
    }

    const Bytes firstData = Hex("0102030405060708090A0B0C0D0E0F10");
    const Bytes secondData = Hex("F0E0D0C0B0A090807060504030201000");
    const uint8_t secondSequence = StateOf(second.Link).FrameSequence;
    const uint8_t secondBlock = StateOf(second.Channel).BlockCounter;
    ASSERT_TRUE(
        WriteBlock(first.Channel, 8, std::span<const uint8_t, 16>(firstData.data(), 16)).Ok());
    // Work on the first link moves nothing of the second.
    EXPECT_EQ(StateOf(second.Link).FrameSequence, secondSequence);
    EXPECT_EQ(StateOf(second.Channel).BlockCounter, secondBlock);
    EXPECT_EQ(AuthenticatedSlot(second.Channel), std::nullopt);

    ASSERT_TRUE(
        WriteBlock(second.Channel, 8, std::span<const uint8_t, 16>(secondData.data(), 16)).Ok());
    // Both sessions stay open side by side, each under its own keys.
    EXPECT_NE(
        Bytes(StateOf(first.Channel).Session.Kmac, StateOf(first.Channel).Session.Kmac + 16),
        Bytes(StateOf(second.Channel).Session.Kmac, StateOf(second.Channel).Session.Kmac + 16));
    const BlockRead firstRead = ReadBlock(first.Channel, 8);
    const BlockRead secondRead = ReadBlock(second.Channel, 8);
    ASSERT_TRUE(firstRead.Ok());
    ASSERT_TRUE(secondRead.Ok());
    EXPECT_EQ(Bytes(firstRead.Block.begin(), firstRead.Block.end()), firstData);
    EXPECT_EQ(Bytes(secondRead.Block.begin(), secondRead.Block.end()), secondData);
    EXPECT_EQ(Bytes(firstCard->Memory().Blocks[8].begin(), firstCard->Memory().Blocks[8].end()),
              firstData);
    EXPECT_EQ(Bytes(secondCard->Memory().Blocks[8].begin(), secondCard->Memory().Blocks[8].end()),
              secondData);
    // One authentication each: the session of the other did not end this one's.
    EXPECT_EQ(std::count(first.Window.LogLines.begin(), first.Window.LogLines.end(), "OK 03, Key "),
              1);
    EXPECT_EQ(
        std::count(second.Window.LogLines.begin(), second.Window.LogLines.end(), "OK 03, Key "), 1);

    // A stop asked of one link stops only that one.
    first.Link.RequestStop();
    EXPECT_EQ(ReadBlock(first.Channel, 8).Outcome, CardOutcome::LinkGone);
    EXPECT_TRUE(ReadBlock(second.Channel, 8).Ok());
}

}  // namespace
}  // namespace tessel

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card/CardPresence.h"
#include "card/SecureAccess.h"
#include "card/SecureSession.h"
#include "tests/card/HexBytes.h"
#include "tests/card/VirtualCardLink.h"
#include "vreader/CardMemory.h"

namespace tessel {
namespace {

using test::Hex;
using Bytes = std::vector<uint8_t>;

uint8_t Raw(TZeltaLib& link, const Bytes& command, LogMark mark = LogMark::Full) {
    uint8_t answer[kAnswerBufferSize];
    return ExchangeBlock(link, command.data(), static_cast<uint32_t>(command.size()), answer,
                         sizeof answer, mark)
        .StatusCode();
}

Bytes WritePerso(int address, uint8_t fill) {
    Bytes command = {0xA8, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    command.resize(19, fill);
    return command;
}

// A factory-fresh card taken to level 3 by raw commands, then used through the secure session.
TEST(CardEndToEnd, PersonaliseWriteReadAndChangeKeyB) {
    test::VirtualCardLink fixture;
    TZeltaLib& link = fixture.Link;
    auto card = fixture.Reader.PutCard(
        vreader::FactoryFreshCard(vreader::CardSize::FourK, Hex("04A1B2C3D4E5F6")));
    const uint8_t transport = 0x44, fresh = 0x66;
    std::memset(link.KeySlots.Slot[4], transport, 16);
    std::memset(link.KeySlots.Slot[6], fresh, 16);

    ASSERT_EQ(ReleaseCard(link, link.Context), 0);
    ASSERT_EQ(ActivateCard(link, link.Context).ResultCode(), 0);
    for (int address = 0x4000; address <= 0x404F; ++address)
        ASSERT_EQ(Raw(link, WritePerso(address, transport), LogMark::KeyMaterial), 0x90);
    for (int address = 0x9000; address <= 0x9003; ++address)
        ASSERT_EQ(Raw(link, WritePerso(address, transport), LogMark::KeyMaterial), 0x90);
    ASSERT_EQ(Raw(link, Hex("AA")), 0x90);

    ReleaseCard(link, link.Context);
    ASSERT_EQ(ActivateCard(link, link.Context).ResultCode(), 0);
    ASSERT_EQ(AuthenticateWithKey(link, link.KeySlots.Slot[4], 0x9003).StatusCode(), 0x90);
    EXPECT_EQ(card->Memory().SecurityLevel, 3);

    ReleaseCard(link, link.Context);
    ASSERT_EQ(ActivateCard(link, link.Context).ResultCode(), 0);
    link.Card.KeyMask = 1u << 4 | 1u << 6;
    const Bytes data = Hex("DEADBEEF000102030405060708090A0B");
    std::memcpy(link.TransmitData + 1, data.data(), 16);
    ASSERT_EQ(WriteBlock(link, link.Context, 8).ResultCode(), 0);
    ASSERT_EQ(ReadBlock(link, link.Context, 8).ResultCode(), 0);
    EXPECT_EQ(Bytes(link.ReplyData + 2, link.ReplyData + 18), data);
    EXPECT_EQ(link.Card.AuthSlot, 4);

    ASSERT_EQ(WriteKey(link, link.Context, 2, 6, 1).ResultCode(), 0);
    ReleaseCard(link, link.Context);
    ASSERT_EQ(ActivateCard(link, link.Context).ResultCode(), 0);
    link.Card.KeyMask = 1u << 4 | 1u << 6;
    ASSERT_EQ(ReadBlock(link, link.Context, 8).ResultCode(), 0);
    EXPECT_EQ(link.Card.AuthSlot, 6);
    EXPECT_EQ(Bytes(link.ReplyData + 2, link.ReplyData + 18), data);

    // No key ever reached the log: the perso writes show their code and result only.
    for (const auto& line : fixture.Window.Log) {
        EXPECT_EQ(line.find("44 44 44"), std::string::npos) << line;
        EXPECT_EQ(line.find("66 66 66"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace tessel

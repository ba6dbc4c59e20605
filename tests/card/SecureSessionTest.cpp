#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "card/CardPresence.h"
#include "card/SecureSession.h"
#include "tests/card/HexBytes.h"
#include "tests/card/ScriptedLink.h"

namespace tessel {
namespace {

using test::Hex;
using test::Reply;
using Bytes = std::vector<uint8_t>;

// A card that answers both parts with 0x90 but cannot decrypt the challenge: its answer to
// part 2 does not carry RndA, so the answer is not proven.
TEST(SecureSession, AnswerWithoutRotatedRndAIsNotProven) {
    test::ScriptedLink fixture;
    Bytes part1 = Hex("02 90");
    part1.resize(18, 0x11);
    Bytes part2 = Hex("03 90");
    part2.resize(34, 0x22);
    fixture.Reader.Script = {{part1}, {part2}};
    const uint8_t key[16] = {};
    const CardResult result = AuthenticateWithKey(fixture.Channel, key, 0x4003);
    EXPECT_EQ(result.Outcome, CardOutcome::AnswerUnproven);
    EXPECT_FALSE(result.CardRefused()) << "an answer that proves nothing is no refusal";
    ASSERT_EQ(fixture.Reader.Requests.size(), 2u);
    EXPECT_EQ(fixture.Reader.Requests[1].Data.size(), 2u + 33u);
}

// An answer that proves nothing is no refusal: the attempts end there, and the next slot's key
// is not tried on a card whose word could not be checked.
TEST(SecureSession, UnprovenAnswerEndsTheAttempts) {
    test::ScriptedLink fixture;
    Bytes part1 = Hex("02 90");
    part1.resize(18, 0x11);
    Bytes part2 = Hex("03 90");
    part2.resize(34, 0x22);
    fixture.Reader.Script = {
        {Hex("04 00 08 11 22 33 44")}, {Hex("05 78 80 70 02")}, {part1}, {part2}};
    ASSERT_TRUE(ActivateCard(fixture.Channel).Ok());
    TryKeySlots(fixture.Channel, 1u << 4 | 1u << 5);
    const CardResult result = Authenticate(fixture.Channel, 0x4003);
    EXPECT_EQ(result.Outcome, CardOutcome::AnswerUnproven);
    EXPECT_EQ(AuthenticatedSlot(fixture.Channel), std::nullopt);
    // Detection, RATS and the two parts under slot 4 alone.
    EXPECT_EQ(fixture.Reader.Requests.size(), 4u);
}

// Every challenge is fresh: two authentications under one key, each refused at part 2, send
// different first blocks (E(key, RndA), as the vector of part 2 is zero).
TEST(SecureSession, ChallengeChangesFromRunToRun) {
    test::ScriptedLink fixture;
    Bytes part1 = Hex("02 90");
    part1.resize(18, 0x11);
    fixture.Reader.Script = {{part1}, {Hex("03 06")}, {part1}, {Hex("03 06")}};
    const uint8_t key[16] = {};
    AuthenticateWithKey(fixture.Channel, key, 0x4003);
    AuthenticateWithKey(fixture.Channel, key, 0x4003);
    ASSERT_EQ(fixture.Reader.Requests.size(), 4u);
    const Bytes& first = fixture.Reader.Requests[1].Data;
    const Bytes& second = fixture.Reader.Requests[3].Data;
    ASSERT_EQ(first.size(), 2u + 33u);
    ASSERT_EQ(second.size(), 2u + 33u);
    EXPECT_NE(Bytes(first.begin() + 3, first.begin() + 19),
              Bytes(second.begin() + 3, second.begin() + 19));
}

}  // namespace
}  // namespace tessel

namespace tessel {
namespace {

// The card's answer MACs worked out by hand under the key of SP 800-38B's examples, whose subkey
// K2 that publication gives: K = 2B7E1516 28AED2A6 ABF71588 09CF4F3C, L = AES(K, 0) =
// 7DF76B0C 1AB899B3 3E42F047 B91B546F, K2 = F7DDAC30 6AE266CC F90BC11E E46D513B. TI 12345678.
TEST(SecureSession, AnswerMacsOfReadAndWritesKnownAnswer) {
    SecureSession session{};
    const Bytes kmac = Hex("2B7E151628AED2A6ABF7158809CF4F3C");
    std::memcpy(session.Kmac, kmac.data(), 16);
    const Bytes ti = Hex("12345678");
    std::memcpy(session.TI, ti.data(), 4);
    const Bytes data = Hex("000102030405060708090A0B0C0D0E0F");

    // Read of block 8, R_Ctr already advanced to 1: 90 | 0100 | 12345678 | 0800 | 01 | data,
    // 26 bytes. M1 = 90010012 34567808 00010001 02030405; C1 = AES(K, M1) =
    // 80AB9A98 1AC2B364 C3A1CEF8 C7CD35E8. M2 = 06070809 0A0B0C0D 0E0F8000 00000000 (padded),
    // C1 ^ M2 ^ K2 = 71713EA1 7A2BD9A5 34A58FE6 23A064D3, CMAC = AES(K, that) =
    // 13E41FCB 4DC4FD09 754CA1A0 02DD8BC2; bytes 1, 3, ..., 15 of it:
    const Bytes readMac = Hex("E4CBC4094CA0DDC2");
    session.R_Ctr = 1;
    Bytes answer = Hex("90");
    answer.insert(answer.end(), data.begin(), data.end());
    answer.insert(answer.end(), readMac.begin(), readMac.end());
    answer.resize(48);
    EXPECT_TRUE(CheckReadAnswer(session, answer.data(), 8));
    // The same answer for another block, another counter or other data is not the card's.
    EXPECT_FALSE(CheckReadAnswer(session, answer.data(), 9));
    session.R_Ctr = 2;
    EXPECT_FALSE(CheckReadAnswer(session, answer.data(), 8));
    session.R_Ctr = 1;
    answer[16] ^= 0x01;
    EXPECT_FALSE(CheckReadAnswer(session, answer.data(), 8));

    // Write and key write, W_Ctr already advanced to 1: 90 | 0100 | 12345678, padded
    // 90010012 34567880 00000000 00000000, ^ K2 = 67DCAC22 5EB41E4C F90BC11E E46D513B,
    // CMAC = AES(K, that) = B49992CB 53551F4A D867D20A 8E4870B6.
    session.W_Ctr = 1;
    Bytes writeAnswer = Hex("90 99CB554A670A48B6");
    writeAnswer.resize(48);
    // Write and key write take the same answer.
    EXPECT_TRUE(CheckWriteAnswer(session, writeAnswer.data()));
    session.W_Ctr = 0;
    EXPECT_FALSE(CheckWriteAnswer(session, writeAnswer.data()));
    session.W_Ctr = 1;
    writeAnswer[0] = 0x0B;
    EXPECT_FALSE(CheckWriteAnswer(session, writeAnswer.data()));
}

}  // namespace
}  // namespace tessel

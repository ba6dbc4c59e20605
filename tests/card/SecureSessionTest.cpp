#include <gtest/gtest.h>

#include <vector>

#include "card/CardPresence.h"
#include "card/SecureSession.h"
#include "tests/card/HexBytes.h"
#include "tests/card/ScriptedReader.h"

namespace tessel {
namespace {

using test::Hex;
using test::Reply;
using Bytes = std::vector<uint8_t>;

// A card that answers both parts with 0x90 but cannot decrypt the challenge: its answer to
// part 2 does not carry RndA, so the key counts as not proven.
TEST(SecureSession, AnswerWithoutRotatedRndAIsNotProven) {
    test::ScriptedLink fixture;
    Bytes part1 = Hex("02 90");
    part1.resize(18, 0x11);
    Bytes part2 = Hex("03 90");
    part2.resize(34, 0x22);
    fixture.Reader.Script = {{part1}, {part2}};
    const uint8_t key[16] = {};
    EXPECT_EQ(AuthenticateWithKey(fixture.Link, key, 0x4003).StatusCode(), 0xFF);
    ASSERT_EQ(fixture.Reader.Requests.size(), 2u);
    EXPECT_EQ(fixture.Reader.Requests[1].Data.size(), 2u + 33u);
}

TEST(SecureSession, UnknownOperationIsRefused) {
    uint8_t buffer[40] = {};
    for (int operation : {0x00, 0x71, 0x133 + 0x100, 0xAA})
        EXPECT_EQ(SecureCommand(Session, operation, buffer, nullptr, 0), -2) << operation;
}

// Every challenge is fresh.
TEST(SecureSession, ChallengeChangesFromRunToRun) {
    uint8_t buffer[40];
    const uint8_t key[16] = {};
    SecureCommand(Session, 0x72, buffer, key, 0);
    const Bytes first(Session.RndA, Session.RndA + 16);
    SecureCommand(Session, 0x72, buffer, key, 0);
    EXPECT_NE(Bytes(Session.RndA, Session.RndA + 16), first);
}

}  // namespace
}  // namespace tessel

/*
 * Checks that secret keys stay out of the program's visible text and that authentication
 * challenges vary. The first test feeds hand-written lines to the leak finder alone. The others
 * run card operations on a rig with a virtual reader: one searches everything the rig recorded for
 * its keys, the other compares the RndA left in the session by two authentications.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "card/CardPresence.h"
#include "card/ChannelState.h"
#include "card/SecureAccess.h"
#include "card/SecureSession.h"
#include "tests/reliability/ReliabilityRig.h"

namespace tessel::test {
namespace {

TEST(KeyLeakFinder, FindsKeysInAnyCaseAndSeparatorButTrivialKeysOnlyWhereKeysGo) {
    KeyLeakFinder finder;
    finder.AddKey("work key", kAlternativeCheckKey.data());
    finder.AddKey("transport key", kTransportKey.data());
    struct Case {
        const char* Text;
        bool CarriesCardData;
        size_t Leaks;
    };
    // The all-FF key is skipped in card data unless the line's command byte is a key command: 02
    // 90 gives 0 leaks, 02 A8 gives 1.
    const Case cases[] = {
        {"2B.7E.15.16-28.AE.D2.A6-AB.F7.15.88-09.CF.4F.3C", false, 1},
        {"RX 4A: 01 02 90 2b 7e 15 16 28 ae d2 a6 ab f7 15 88 09 cf 4f 3c", true, 1},
        {"key 2b7e1516:28aed2a6:abf71588:09cf4f3c", false, 1},
        {"2B 7E 15 16 28 AE D2 A6 AB F7 15 88 09 CF 4F", true, 0},  // one byte short
        {"RX 4A: 01 02 90 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", true, 0},
        {"TX 4A: 01 02 A8 00 40 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", true, 1},
        {"FFFFFFFF-FFFFFFFF-FFFFFFFF-FFFFFFFF", false, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> leaks;
        finder.Check("text", c.Text, c.CarriesCardData, leaks);
        EXPECT_EQ(leaks.size(), c.Leaks) << c.Text;
    }
}

// A command that fails lists the last good reply again in its log line; when that reply was a
// key read in clear, the key must not come back with it.
TEST(KeyMaterial, FailedCommandAfterAKeyReadListsNoKey) {
    ReliabilityRig rig;
    auto memory = rig.Level3Memory(kTransportKey);
    std::copy(kAlternativeCheckKey.begin(), kAlternativeCheckKey.end(), memory.Blocks[5].begin());
    rig.PutCard(memory);
    // The mask 1u << 4 below tries slot 4 alone, so that slot must hold the key the card's sectors
    // were built with.
    std::copy(kTransportKey.begin(), kTransportKey.end(), StateOf(rig.Channel).Keys.Slot[4]);
    auto read = [&](uint8_t block, LogMark mark) {
        ReleaseCard(rig.Channel);
        ActivateCard(rig.Channel);
        TryKeySlots(rig.Channel, 1u << 4);
        return ReadBlock(rig.Channel, block, mark).Ok();
    };
    ASSERT_TRUE(read(5, LogMark::KeyMaterial));
    rig.RemoveCard();
    // Called directly, not through read, so no release or activation comes between the key read
    // and the failing command.
    ASSERT_FALSE(ReadBlock(rig.Channel, 6).Ok());
    rig.PutLevel3Card(kTransportKey);
    ASSERT_TRUE(read(6, LogMark::Full));  // a new reply may be listed again
    EXPECT_EQ(rig.Leaks(), std::vector<std::string>{});
    // An empty leak list means little if few keys were searched for; equal keys count once.
    EXPECT_GT(rig.SecretKeys().KeyCount(), 8u);
}

// The challenge of each authentication comes fresh from the system's generator.
TEST(Challenge, TwoAuthenticationsUseDifferentRndA) {
    ReliabilityRig rig;
    rig.PutLevel3Card(kTransportKey);
    ASSERT_TRUE(ActivateCard(rig.Channel).Ok());
    std::array<std::array<uint8_t, 16>, 2> challenges{};
    for (auto& challenge : challenges) {
        ASSERT_TRUE(AuthenticateWithKey(rig.Channel, kTransportKey.data(), 0x4000).Ok());
        // Copied at once, because the next authentication replaces RndA.
        std::copy(std::begin(StateOf(rig.Channel).Session.RndA),
                  std::end(StateOf(rig.Channel).Session.RndA), challenge.begin());
    }
    EXPECT_NE(challenges[0], challenges[1]);
    // Two constant fills, such as all 00 and all 01, would differ from each other, so each
    // challenge must also vary within itself.
    for (const auto& challenge : challenges) {
        EXPECT_FALSE(std::all_of(challenge.begin(), challenge.end(),
                                 [&](uint8_t b) { return b == challenge[0]; }));
    }
}

}  // namespace
}  // namespace tessel::test

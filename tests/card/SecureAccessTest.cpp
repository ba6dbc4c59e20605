/*
 * Runs block reads, block writes, key writes and authentications against a simulated card and
 * checks the commands sent, the log lines and the session state left behind. The fixture activates
 * a card with known keys and then clears the recordings, so its tests see only their own traffic.
 * Expected MACs and decrypted keys come from the live session's TI, Kmac and Kenc, so they must be
 * worked out before that session ends. Blocks 4 to 7 are sector 1, opened at key address 0x4003;
 * block 8 is in sector 2, opened at 0x4005. The final test checks the memory of a destroyed
 * channel instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "card/Addressing.h"
#include "card/Aes.h"
#include "card/CardPresence.h"
#include "card/ChannelState.h"
#include "card/SecureAccess.h"
#include "card/SecureSession.h"
#include "tests/card/HexBytes.h"
#include "tests/card/VirtualCardLink.h"
#include "tests/support/CardBuilders.h"
#include "vreader/CardMemory.h"

namespace tessel {
namespace {

using test::Hex;
using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;

Bytes Key(uint8_t fill) {
    return Bytes(16, fill);
}

// A level-3 card whose sector keys are all 0x66.., the key of slot 6; slots 4 and 5 hold keys
// the card does not know.
class SecureAccess : public ::testing::Test {
  protected:
    test::VirtualCardLink fixture;
    // Refers into fixture, so it must stay declared after it.
    CardChannel& channel = fixture.Channel;
    std::array<uint8_t, 16> writeData{};
    // Not owned here; SetUp points it at the new card each time it runs.
    vreader::MifarePlusCard* virtualCard = nullptr;

    // Must be repeatable: the test of wiped secrets calls it again for each way a session can end.
    void SetUp() override {
        vreader::AesKey key;
        key.fill(0x66);
        vreader::CardMemory memory = test::Level3Card(key, Hex("04112233445566"));
        // Gives block 4 the bytes B0 to BF, which the first read test expects back.
        for (int i = 0; i < 16; ++i) memory.Blocks[4][i] = static_cast<uint8_t>(0xB0 + i);
        virtualCard = fixture.Reader.PutCard(memory).get();
        // The fill is 0x11 times the slot number: 0x44, 0x55 and 0x66, so only slot 6 matches the
        // card.
        for (uint8_t slot : {4, 5, 6}) FillKeySlot(slot, static_cast<uint8_t>(0x11 * slot));
        ASSERT_TRUE(ActivateCard(channel).Ok());
        // One bit per slot: 0x40 is 1 << 6, slot 6 alone. Likewise 0x30 means slots 4 and 5, and
        // 0x70 all three.
        TryKeySlots(channel, 0x40);
        // Comes last so that the requests and log lines of the activation are dropped; tests rely
        // on log.front() being their own first line.
        fixture.Forget();
    }

    void FillKeySlot(uint8_t slot, uint8_t fill) {
        const Bytes key = Key(fill);
        SetKeySlot(channel, slot, std::span<const uint8_t, 16>(key.data(), 16));
    }

    // The MAC the host must put on a command: code, counter, TI, then the command's bytes.
    Bytes ExpectedMac(uint8_t code, uint32_t counter, const Bytes& body) const {
        // The counter is a parameter because the session's own has already moved on by the time a
        // test looks at the command.
        const SecureSession& session = StateOf(channel).Session;
        // The header takes 7 bytes, which leaves 41 for the body; the longest body used here is
        // 18, a 2-byte address and 16 bytes of data. The counter goes low byte first, so 1 becomes
        // 01 00.
        uint8_t message[48] = {code, static_cast<uint8_t>(counter),
                               static_cast<uint8_t>(counter >> 8)};
        std::memcpy(message + 3, session.TI, 4);
        std::memcpy(message + 7, body.data(), body.size());
        uint8_t reg[16];
        ComputeMac(reg, message, static_cast<uint32_t>(7 + body.size()), session.Kmac);
        return Bytes(reg, reg + 8);
    }
    static Bytes Concat(Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    // Reduces the traffic to the first byte of each command, enough to tell whether an operation
    // authenticated (70, 72) before its own command. CardCommands skips exchanges with nothing
    // after the two leading bytes, so c[0] exists.
    std::vector<int> CommandCodes() const {
        std::vector<int> codes;
        for (const auto& c : fixture.CardCommands()) codes.push_back(c[0]);
        return codes;
    }
    // Copies 16 bytes whatever the size of data, so the caller must pass at least that many.
    void PutWriteData(const Bytes& data) { std::memcpy(writeData.data(), data.data(), 16); }
};

TEST_F(SecureAccess, ReadSendsMacProtectedCommandAfterKeyB) {
    const BlockRead read = ReadBlock(channel, 4);
    ASSERT_TRUE(read.Ok());
    const auto commands = fixture.CardCommands();
    ASSERT_EQ(commands.size(), 3u);
    // The key address 0x4003 travels low byte first, as 03 40.
    EXPECT_EQ(commands[0], Hex("70 03 40 06 29 06 34 10 01 04"));
    // The code and two encrypted 16-byte blocks: 1 + 32 = 33.
    EXPECT_EQ(commands[1].size(), 33u);
    EXPECT_EQ(commands[1][0], 0x72);
    // Block number 4, low byte first, then a count of one block. The first read of a session is
    // made at counter 0.
    EXPECT_EQ(commands[2], Concat(Hex("33 04 00 01"), ExpectedMac(0x33, 0, Hex("04 00 01"))));
    EXPECT_EQ(Bytes(read.Block.begin(), read.Block.end()),
              Hex("B0 B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF"));
    EXPECT_EQ(AuthenticatedSlot(channel), 6);
    EXPECT_EQ(StateOf(channel).LastKeyAddress, 0x4003);
    const Log& log = fixture.Window.LogLines;
    EXPECT_EQ(log.front(), "Authorise 4003: ");
    EXPECT_NE(std::find(log.begin(), log.end(), "OK 06, Key "), log.end());
    // The last three lines are this one and the TX and RX of the read itself, so a read logs its
    // name only after authenticating.
    EXPECT_EQ(log[log.size() - 3], "ReadData 04");
}

TEST_F(SecureAccess, CountersAdvanceAcrossTwoReadsAndAWrite) {
    ASSERT_TRUE(ReadBlock(channel, 4).Ok());
    ASSERT_TRUE(ReadBlock(channel, 5).Ok());
    const Bytes data = Hex("00112233445566778899AABBCCDDEEFF");
    PutWriteData(data);
    ASSERT_TRUE(WriteBlock(channel, 6, writeData).Ok());

    const auto commands = fixture.CardCommands();
    ASSERT_EQ(commands.size(), 5u);  // one authentication for the three
    // The second read carries read counter 1, so its MAC covers 33 01 00, TI, 05 00 01.
    EXPECT_EQ(commands[3], Concat(Hex("33 05 00 01"), ExpectedMac(0x33, 1, Hex("05 00 01"))));
    const Bytes body = Concat(Hex("06 00"), data);
    // Reads and writes count separately: two reads have gone before, yet the first write still
    // uses counter 0.
    EXPECT_EQ(commands[4], Concat(Concat(Hex("A3"), body), ExpectedMac(0xA3, 0, body)));
    EXPECT_EQ(StateOf(channel).Session.R_Ctr, 2u);
    EXPECT_EQ(StateOf(channel).Session.W_Ctr, 1u);
    const auto& block = virtualCard->Memory().Blocks[6];
    EXPECT_EQ(Bytes(block.begin(), block.end()), data);
}

TEST_F(SecureAccess, WriteBlockAuthenticatesToItsSector) {
    const Bytes data = Hex("0102030405060708090A0B0C0D0E0F10");
    PutWriteData(data);
    ASSERT_TRUE(WriteBlock(channel, 8, writeData).Ok());
    const auto commands = fixture.CardCommands();
    ASSERT_EQ(commands.size(), 3u);
    // Block 8 is in sector 2, whose key B has address 0x4005.
    EXPECT_EQ(Bytes(commands[0].begin(), commands[0].begin() + 3), Hex("70 05 40"));
    const Bytes body = Concat(Hex("08 00"), data);
    EXPECT_EQ(commands[2], Concat(Concat(Hex("A3"), body), ExpectedMac(0xA3, 0, body)));
    // Unlike a read, a write logs its name before it authenticates.
    EXPECT_EQ(fixture.Window.LogLines.front(), "WriteData 08");
    EXPECT_EQ(fixture.Window.LogLines[1], "Authorise 4005: ");
}

TEST_F(SecureAccess, WriteKeyEncryptsSlotKeyForKeyAOrB) {
    // Both passes run under key B's authentication at 0x4005. The first pass replaces that key
    // with 0x71 bytes, which slot 6 no longer matches, so the second depends on the session still
    // being open.
    for (uint8_t keyB : {1, 0}) {
        fixture.Forget();
        FillKeySlot(7, static_cast<uint8_t>(0x70 + keyB));
        ASSERT_TRUE(WriteKey(channel, 2, 7, keyB != 0 ? SectorKey::B : SectorKey::A).Ok());
        const auto commands = fixture.CardCommands();
        // The last command is taken because the first pass also authenticates, while the second
        // sends the key write alone.
        const Bytes& write = commands.back();
        // Code 1, key address 2, encrypted key 16, MAC 8.
        ASSERT_EQ(write.size(), 27u);
        EXPECT_EQ(Bytes(write.begin(), write.begin() + 3),
                  keyB ? Hex("A1 05 40") : Hex("A1 04 40"));
        // The key travels encrypted under Kenc with the reader's vector of the write.
        const uint8_t writeCounter = static_cast<uint8_t>(StateOf(channel).Session.W_Ctr - 1);
        // Builds TI followed by three copies of read and write counter, two bytes each, low byte
        // first. With a write counter of 1 the twelve bytes after TI are 00 00 01 00 three times.
        uint8_t chain[16] = {};
        std::memcpy(chain, StateOf(channel).Session.TI, 4);
        for (int i = 4; i < 16; i += 4) chain[i + 2] = writeCounter;  // R_Ctr is 0
        uint8_t cipher[16];
        std::memcpy(cipher, write.data() + 3, 16);
        CbcDecryptBlock(chain, cipher, StateOf(channel).Session.Kenc);
        EXPECT_EQ(Bytes(cipher, cipher + 16), Key(0x70 + keyB));
        // Key address and encrypted key: the MAC is taken over the ciphertext, not over the plain
        // key.
        const Bytes body(write.begin() + 1, write.begin() + 19);
        EXPECT_EQ(Bytes(write.begin() + 19, write.end()), ExpectedMac(0xA1, writeCounter, body));
        EXPECT_EQ(fixture.Window.LogLines.front(), "WriteKey 07: ");
        const auto& stored = virtualCard->Memory().Keys.at(keyB ? 0x4005 : 0x4004);
        EXPECT_EQ(Bytes(stored.begin(), stored.end()), Key(0x70 + keyB));
    }
}

TEST_F(SecureAccess, RepeatedAuthenticationToSameAddressSendsNothing) {
    ASSERT_TRUE(Authenticate(channel, 0x4003).Ok());
    fixture.Forget();
    ASSERT_TRUE(Authenticate(channel, 0x4003).Ok());
    EXPECT_TRUE(fixture.Recorder.Requests.empty());
    // The trace line appears even when the session in force makes an exchange needless.
    EXPECT_EQ(fixture.Window.LogLines, Log{"Authorise 4003: "});
    // Another key address of the same sector authenticates in full.
    ASSERT_TRUE(Authenticate(channel, 0x4002).Ok());
    EXPECT_EQ(CommandCodes(), (std::vector<int>{0x70, 0x72}));
}

TEST_F(SecureAccess, SlotsAreTriedInRisingOrder) {
    TryKeySlots(channel, 0x70);
    ASSERT_TRUE(Authenticate(channel, 0x4003).Ok());
    EXPECT_EQ(AuthenticatedSlot(channel), 6);
    // A wrong key costs both commands, as the refusal comes only at the second part; two wrong
    // slots and the right one make three pairs.
    EXPECT_EQ(CommandCodes(), (std::vector<int>{0x70, 0x72, 0x70, 0x72, 0x70, 0x72}));
    EXPECT_EQ(fixture.Window.LogLines.back(), "OK 06, Key ");
}

TEST_F(SecureAccess, FailedAuthenticationReportsLastRefusal) {
    // A marker value no authentication here would set, so the check below shows that a failed
    // attempt leaves the field alone.
    StateOf(channel).LastKeyAddress = 0x1234;
    TryKeySlots(channel, 0x30);  // keys the card does not know
    const CardResult refused = Authenticate(channel, 0x4003);
    EXPECT_EQ(refused.Outcome, CardOutcome::KeyRefused);
    EXPECT_EQ(refused.Status, CardResult::kAuthenticationError);
    EXPECT_EQ(AuthenticatedSlot(channel), std::nullopt);
    EXPECT_EQ(StateOf(channel).LastKeyAddress, 0x1234);

    // With no slot selected the outcome is NoKeyTried rather than KeyRefused, and the card is sent
    // nothing.
    TryKeySlots(channel, 0);
    fixture.Forget();
    EXPECT_EQ(Authenticate(channel, 0x4003).Outcome, CardOutcome::NoKeyTried);
    EXPECT_TRUE(fixture.CardCommands().empty());
}

TEST_F(SecureAccess, NoCardComesAfterTheTraceLines) {
    fixture.Reader.RemoveCard();
    ReleaseCard(channel);
    TryKeySlots(channel, 0x40);
    fixture.Forget();
    EXPECT_EQ(ReadBlock(channel, 4).Outcome, CardOutcome::NoCard);
    PutWriteData(Key(0));
    EXPECT_EQ(WriteBlock(channel, 8, writeData).Outcome, CardOutcome::NoCard);
    EXPECT_EQ(WriteKey(channel, 2, 6, SectorKey::B).Outcome, CardOutcome::NoCard);
    Log trace;
    // TX and RX lines are left out, so the comparison covers just the order of the operations' own
    // lines.
    for (const auto& line : fixture.Window.LogLines)
        if (line.rfind("TX", 0) != 0 && line.rfind("RX", 0) != 0) trace.push_back(line);
    // The read contributes no "ReadData" line, because it stops at authentication, before that
    // line is logged.
    EXPECT_EQ(trace, (Log{"Authorise 4003: ", "WriteData 08",
                          "Authorise 4005: ", "WriteKey 06: ", "Authorise 4005: "}));
    EXPECT_TRUE(fixture.CardCommands().empty());
}

TEST_F(SecureAccess, RefusedCommandEndsTheSession) {
    PutWriteData(Key(0));
    // Block 7 is the last of sector 1's four blocks, 4 to 7.
    const CardResult refused = WriteBlock(channel, 7, writeData);  // a trailer holds no data
    EXPECT_TRUE(refused.CardRefused());
    EXPECT_EQ(refused.Status, CardResult::kNotAllowed);
    EXPECT_EQ(AuthenticatedSlot(channel), std::nullopt);
    fixture.Forget();
    ASSERT_TRUE(ReadBlock(channel, 4).Ok());
    // Block 4 has the same key address as the refused write, so a surviving session would have
    // shown 0x33 alone.
    EXPECT_EQ(CommandCodes(), (std::vector<int>{0x70, 0x72, 0x33}));
}

// An answer without the session's MAC is not the card's word: the command fails, its data are
// not taken, the session ends and the next command authenticates again.
TEST_F(SecureAccess, AnswerWithoutTheSessionsMacIsAFailedCommand) {
    using Damage = vreader::VirtualReader::MacDamage;
    const struct {
        const char* what;
        std::function<CardResult()> run;
    } operations[] = {
        {"read", [&] { return ReadBlock(channel, 4); }},
        {"write",
         [&] {
             PutWriteData(Key(0x5A));
             return WriteBlock(channel, 5, writeData);
         }},
        {"key write", [&] { return WriteKey(channel, 1, 6, SectorKey::A); }},
    };
    for (const auto& op : operations) {
        for (Damage damage : {Damage::Changed, Damage::Missing, Damage::Truncated}) {
            SCOPED_TRACE(std::string(op.what) + " " + std::to_string(static_cast<int>(damage)));
            // All three operations use sector 1's key B, so opening the session beforehand leaves
            // the operation's own answer as the next frame, the one to be damaged.
            ASSERT_TRUE(Authenticate(channel, SectorKeyB(1)).Ok());
            fixture.Forget();
            fixture.Reader.DamageAnswerMacInFrame(fixture.Reader.FramesReceived() + 1, damage);
            const CardResult result = op.run();
            EXPECT_EQ(result.Outcome, CardOutcome::AnswerUnproven);
            EXPECT_FALSE(result.Ok());
            EXPECT_FALSE(result.CardRefused()) << "an unproven answer is no refusal";
            EXPECT_EQ(AuthenticatedSlot(channel), std::nullopt);
            EXPECT_EQ(fixture.Window.LogLines.back(), "Answer MAC wrong");
            EXPECT_EQ(CommandCodes().size(), 1u);  // the command alone, with the session in force

            fixture.Forget();
            ASSERT_TRUE(ReadBlock(channel, 4).Ok());
            EXPECT_EQ(CommandCodes(), (std::vector<int>{0x70, 0x72, 0x33}));
        }
    }
}

TEST_F(SecureAccess, KeyMaterialMarkHidesOnlyTheBlockExchange) {
    PutWriteData(Key(0x5A));
    ASSERT_TRUE(WriteBlock(channel, 5, writeData, LogMark::KeyMaterial).Ok());
    ASSERT_TRUE(ReadBlock(channel, 5, LogMark::KeyMaterial).Ok());
    const Log& log = fixture.Window.LogLines;
    std::vector<size_t> bare;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == "TX 4A: " || log[i] == "RX 00: ") bare.push_back(i);
    // The two block exchanges are bare; the authentication's exchanges keep their bytes.
    ASSERT_EQ(bare.size(), 4u);
    EXPECT_EQ(log[bare[0] - 1], "OK 06, Key ");
    EXPECT_EQ(log[bare[2] - 1], "ReadData 05");
    EXPECT_EQ(log[bare[2] - 2], "Authorise 4003: ");
    for (const auto& line : log) EXPECT_EQ(line.find("5A 5A"), std::string::npos) << line;
}

// However a session ends, its keys, challenges, TI and counters are gone from memory; the next
// operation authenticates afresh.
TEST_F(SecureAccess, SessionSecretsAreWipedWhenTheSessionEnds) {
    using Test = std::remove_reference_t<decltype(*this)>;
    const struct {
        const char* Name;
        void (*End)(Test&);
    } ends[] = {
        {"card released", [](Test& t) { ReleaseCard(t.channel); }},
        {"command refused",
         [](Test& t) {
             t.PutWriteData(Key(0));
             EXPECT_EQ(WriteBlock(t.channel, 7, t.writeData).Status, CardResult::kNotAllowed);
         }},
        {"answer MAC wrong",
         [](Test& t) {
             t.fixture.Reader.DamageAnswerMacInFrame(t.fixture.Reader.FramesReceived() + 1,
                                                     vreader::VirtualReader::MacDamage::Changed);
             EXPECT_EQ(ReadBlock(t.channel, 4).Outcome, CardOutcome::AnswerUnproven);
         }},
        {"card gone",
         [](Test& t) {
             t.fixture.Reader.RemoveCard();
             // Block 5 shares the open session's sector, so the read goes out under that session
             // and meets the missing card.
             EXPECT_FALSE(ReadBlock(t.channel, 5).Ok());
         }},
        {"no key accepted",
         [](Test& t) {
             TryKeySlots(t.channel, 0x30);  // slots 4 and 5: keys the card does not know
             // Block 8 needs another key address, which forces a new authentication; a block of
             // sector 1 would have used the open session and never tried the wrong keys.
             EXPECT_FALSE(ReadBlock(t.channel, 8).Ok());
         }},
    };
    const SecureSession cleared{};
    for (const auto& end : ends) {
        ReleaseCard(channel);  // a new card in the field, detected afresh
        // Puts back what an earlier case changed, such as the removed card or the selected slots.
        SetUp();
        ASSERT_TRUE(ReadBlock(channel, 4).Ok()) << end.Name;
        // Makes sure there is something to wipe; otherwise the comparison after the end would
        // prove nothing.
        ASSERT_NE(std::memcmp(&StateOf(channel).Session, &cleared, sizeof cleared), 0) << end.Name;
        end.End(*this);
        EXPECT_EQ(std::memcmp(&StateOf(channel).Session, &cleared, sizeof cleared), 0) << end.Name;
    }
}

// At its end the card channel keeps no key slot and no session secret.
TEST(CardChannelEnd, DestroyedChannelLeavesNoKeyOrSessionBehind) {
    ReaderLink link;
    // The test owns the storage, so the bytes can still be inspected after the destructor has run.
    alignas(CardChannel) unsigned char storage[sizeof(CardChannel)];
    auto* channel = new (storage) CardChannel(link);
    ChannelState& state = StateOf(*channel);
    const struct {
        const char* Name;
        unsigned char* Bytes;
        size_t Size;
    } areas[] = {
        {"key slots", reinterpret_cast<unsigned char*>(&state.Keys), sizeof state.Keys},
        {"session", reinterpret_cast<unsigned char*>(&state.Session), sizeof state.Session},
    };
    // Filled with a non-zero pattern so that zeros found later come from the destructor and not
    // from the initial state.
    for (const auto& area : areas) std::memset(area.Bytes, 0x5A, area.Size);
    // An object made by placement new is not destroyed automatically, so the destructor is called
    // by hand.
    channel->~CardChannel();
    for (const auto& area : areas) {
        EXPECT_EQ(Bytes(area.Bytes, area.Bytes + area.Size), Bytes(area.Size, 0)) << area.Name;
    }
}

}  // namespace
}  // namespace tessel

/*
 * Tests how a card is activated and released and how blocks are exchanged with it, over a link to
 * a reader that plays back scripted replies. Each test queues replies, calls the channel function,
 * then checks the outcome, the channel's card record and the requests the reader received.
 * Requests take replies in the order queued; once the script runs out the reader answers status 6,
 * which several tests use as a missing card. The block number lives in the channel and carries
 * over from one exchange to the next.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "card/CardPresence.h"
#include "card/ChannelState.h"
#include "tests/card/HexBytes.h"
#include "tests/card/ScriptedLink.h"

namespace tessel {
namespace {

using test::Hex;
using test::Reply;
using Bytes = std::vector<uint8_t>;

class CardPresence : public ::testing::Test {
  protected:
    // Must stay the first member: the references below bind into it, and members are initialised
    // in order of declaration. They refer to live state, so assigning to card changes the
    // channel's own record.
    test::ScriptedLink fixture;
    CardChannel& channel = fixture.Channel;
    CardState& card = StateOf(channel).Card;
    std::vector<test::Request>& sent = fixture.Reader.Requests;

    void Script(std::initializer_list<Reply> replies) {
        // Appends, so replies queued by several calls play back one after the other.
        fixture.Reader.Script.insert(fixture.Reader.Script.end(), replies);
    }
    // Detect reply 04 00 (ATQA), 08 (SAK), then the UID; RATS answered with a short ATS.
    void ScriptCard(const Bytes& uid) {
        Bytes detect = {0x04, 0x00, 0x08};
        detect.insert(detect.end(), uid.begin(), uid.end());
        Script({{detect}, {Hex("05 78 80 70 02")}});
    }
    std::vector<int> Commands() const {
        std::vector<int> codes;
        for (const auto& r : sent) codes.push_back(r.Command);
        return codes;
    }
};

TEST_F(CardPresence, ActivationTakesUidFromDetectReply) {
    const struct {
        Bytes uid;
        uint8_t uidLength;
    } cases[] = {
        {Hex("11223344"), 4},
        {Hex("04112233445566"), 7},
        {Hex("0102030405060708090A"), 10},
        // Longer than any UID: the length is cut to the record's ten bytes.
        {Hex("0102030405060708090A0B0C"), 10},
    };
    for (const auto& c : cases) {
        // A record still marked activated from the previous case would make ActivateCard return
        // without sending anything.
        card = CardState{};
        sent.clear();
        ScriptCard(c.uid);
        ASSERT_TRUE(ActivateCard(channel).Ok());
        EXPECT_EQ(card.Activation, 2);
        EXPECT_EQ(card.Sak, 0x08);
        EXPECT_EQ(card.UidLength, c.uidLength);
        EXPECT_EQ(Bytes(card.Uid, card.Uid + c.uidLength),
                  Bytes(c.uid.begin(), c.uid.begin() + c.uidLength));
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].Command, 0x45);
        EXPECT_EQ(sent[0].Data, Hex("00"));
        EXPECT_EQ(sent[1].Command, 0x4A);
        // E0 70 is the RATS command; the 01 before it also leads the block exchanges sent with
        // 0x4A.
        EXPECT_EQ(sent[1].Data, Hex("01 E0 70"));
    }
}

TEST_F(CardPresence, ActivatedCardIsLeftAlone) {
    // 2 is the value a completed activation leaves. The key mask has to survive, since a repeated
    // call must not undo the choice of keys for the card present.
    card.Activation = 2;
    card.KeyMask = 0x70;
    EXPECT_TRUE(ActivateCard(channel).Ok());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(card.KeyMask, 0x70u);
}

TEST_F(CardPresence, NoCardAfterThreeDetections) {
    // A mask left from an earlier card has to be cleared even though no new card is found.
    card.KeyMask = 0x70;
    EXPECT_EQ(ActivateCard(channel).Outcome, ActivationOutcome::NoCard);
    EXPECT_EQ(Commands(), (std::vector<int>{0x45, 0x45, 0x45}));
    EXPECT_EQ(card.KeyMask, 0u);
    EXPECT_EQ(card.Activation, 0);
}

TEST_F(CardPresence, ShortDetectReplySendsHaltAndFails) {
    // ATQA and SAK take three bytes, leaving three for the UID, one short of the smallest UID of
    // four. This ends the activation after one detection, without using the remaining attempts.
    Script({{Hex("04 00 08 11 22 33")}});
    EXPECT_EQ(ActivateCard(channel).Outcome, ActivationOutcome::NoCard);
    EXPECT_EQ(Commands(), (std::vector<int>{0x45, 0x43}));
    EXPECT_EQ(sent[1].Data, Bytes{});
    EXPECT_EQ(card.UidLength, 0);
}

TEST_F(CardPresence, FailedRatsKeepsUidButNotActivation) {
    // The card is detected again after its lost answer to select, within the three attempts.
    Script({{Hex("04 00 08 11 22 33 44")}, {{}, 0x06}});
    EXPECT_EQ(ActivateCard(channel).Outcome, ActivationOutcome::NoCard);
    EXPECT_EQ(card.Activation, 0);
    EXPECT_EQ(card.UidLength, 4);
    // The first detection succeeds and its select fails; the next two detections find the script
    // empty. That makes three detections, and the UID from the first one stays in the record.
    EXPECT_EQ(Commands(), (std::vector<int>{0x45, 0x4A, 0x45, 0x45}));
    // A lost answer to select costs one more detection.
    sent.clear();
    Script({{Hex("04 00 08 11 22 33 44")}, {{}, 0x06}});
    ScriptCard(Hex("11223344"));
    EXPECT_TRUE(ActivateCard(channel).Ok());
    EXPECT_EQ(Commands(), (std::vector<int>{0x45, 0x4A, 0x45, 0x4A}));
}

TEST_F(CardPresence, ReleaseClearsRecordEvenWithoutAnswer) {
    // The initialiser goes by position, so reordering the fields of CardState would change what
    // this sets up.
    card = CardState{0x08, 4, {1, 2, 3, 4}, 2, 6, 0x70};
    ReleaseCard(channel);  // unscripted: the reader says status 6
    EXPECT_EQ(Commands(), (std::vector<int>{0x22}));
    EXPECT_EQ(sent[0].Data, Bytes{});
    EXPECT_EQ(card.Activation, 0);
    EXPECT_EQ(card.AuthSlot, std::nullopt);
    EXPECT_EQ(card.KeyMask, 0u);
    EXPECT_EQ(card.UidLength, 0);
}

TEST_F(CardPresence, BlockNumberAlternatesAlsoAcrossFailures) {
    ScriptCard(Hex("11223344"));
    ASSERT_TRUE(ActivateCard(channel).Ok());
    // The second exchange gets no answer from the card at all, R(NAK)s included.
    Script({{Hex("02 90")},
            {{}, 0x06},
            {{}, 0x06},
            {{}, 0x06},
            {{}, 0x06},
            {Hex("02 90")},
            {Hex("03 90")}});
    // The failed exchange uses up four status 6 replies: the command and three R(NAK)s.
    const uint8_t command = 0x33;
    uint8_t answer[kAnswerBufferSize];
    EXPECT_TRUE(ExchangeBlock(channel, {&command, 1}, answer).Ok());
    EXPECT_EQ(ExchangeBlock(channel, {&command, 1}, answer).Outcome, CardOutcome::NoAnswer);
    EXPECT_TRUE(ExchangeBlock(channel, {&command, 1}, answer).Ok());
    EXPECT_TRUE(ExchangeBlock(channel, {&command, 1}, answer).Ok());
    std::vector<Bytes> blocks;
    // The first two requests are the detection and the select made by the activation.
    for (size_t i = 2; i < sent.size(); ++i) blocks.push_back(sent[i].Data);
    // The numbers run 02, 03, 02, 03: the unanswered exchange uses up its number too. Its R(NAK)
    // carries the same number as its I-block, B3 for 03.
    EXPECT_EQ(blocks,
              (std::vector<Bytes>{Hex("01 02 33"), Hex("01 03 33"), Hex("01 B3"), Hex("01 B3"),
                                  Hex("01 B3"), Hex("01 02 33"), Hex("01 03 33")}));
}

// A lost or damaged answer is asked for with R(NAK); the I-block goes out again only after the
// card said with R(ACK) of the other block number that it never got it.
TEST_F(CardPresence, LostAnswerIsRecoveredWithoutSendingTheCommandTwice) {
    const Reply silent{{}, 0x06};
    // The lowest bit of the block's first byte is its number. For command 02, R(NAK) is B2, and
    // R(ACK) A3 names the other number, so the command goes out again. A2 names the same number
    // and leads to another R(NAK). Commands sent again count towards the limit of four sends.
    const struct {
        const char* what;
        std::vector<Reply> replies;
        std::vector<Bytes> blocks;  // what reaches the reader, in order
        CardOutcome outcome;
    } cases[] = {
        {"answer lost, the card sends it again",
         {silent, {Hex("02 90 AA")}},
         {Hex("01 02 33"), Hex("01 B2")},
         CardOutcome::Answered},
        {"command lost before the card",
         {silent, {Hex("A3")}, {Hex("02 90 AA")}},
         {Hex("01 02 33"), Hex("01 B2"), Hex("01 02 33")},
         CardOutcome::Answered},
        {"a reader status without data is no answer",
         {{{}, 0x55}, {{}, 0x00}, {Hex("02 90 AA")}},
         {Hex("01 02 33"), Hex("01 B2"), Hex("01 B2")},
         CardOutcome::Answered},
        {"a block of the wrong number or an R(ACK) of the same number is no answer",
         {{Hex("03 90 AA")}, {Hex("A2")}, {Hex("02 90 AA")}},
         {Hex("01 02 33"), Hex("01 B2"), Hex("01 B2")},
         CardOutcome::Answered},
        {"an empty data reply is no answer",
         {{Bytes{}}, {Hex("02 90 AA")}},
         {Hex("01 02 33"), Hex("01 B2")},
         CardOutcome::Answered},
        {"nothing ever comes back: four sends, one of them the command",
         {silent, silent, silent, silent},
         {Hex("01 02 33"), Hex("01 B2"), Hex("01 B2"), Hex("01 B2")},
         CardOutcome::NoAnswer},
        {"the card keeps saying it never got it",
         {silent, {Hex("A3")}, {Hex("A3")}, {Hex("A3")}},
         {Hex("01 02 33"), Hex("01 B2"), Hex("01 02 33"), Hex("01 02 33")},
         CardOutcome::NoAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        // Each case ends with the counter at 1. Without the reset the next command would go out as
        // 03, and the scripted 02 answers would have the wrong number.
        StateOf(channel).BlockCounter = 0;
        // Replaces the queue, so a reply one case left unread cannot answer the next.
        fixture.Reader.Script.assign(c.replies.begin(), c.replies.end());
        const uint8_t command = 0x33;
        uint8_t answer[kAnswerBufferSize];
        const CardResult result = ExchangeBlock(channel, {&command, 1}, answer);
        EXPECT_EQ(result.Outcome, c.outcome);
        if (c.outcome == CardOutcome::Answered) {
            EXPECT_EQ(result.Status, CardResult::kDone);
            EXPECT_EQ(Bytes(answer, answer + 3), Hex("02 90 AA"));
        }
        std::vector<Bytes> blocks;
        for (const auto& r : sent) blocks.push_back(r.Data);
        EXPECT_EQ(blocks, c.blocks);
        // The counter moves once per exchange, however many sends it took and whether or not an
        // answer came.
        EXPECT_EQ(StateOf(channel).BlockCounter, 1);
    }
}

TEST_F(CardPresence, LongAnswerIsCutAtBufferEnd) {
    // Bytes hold their own index after the two-byte head, so a shifted copy would show as well as
    // a short one. The reply has to be at least as long as the answer buffer for the comparison
    // below.
    Bytes reply(120);
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i);
    reply[0] = 0x02;
    reply[1] = 0x90;
    Script({{reply}});
    const uint8_t command = 0x33;
    // Exactly answerSize bytes, so a copy past the end shows under ASan.
    Bytes answer(kAnswerBufferSize, 0xEE);
    uint32_t length = 0;
    EXPECT_TRUE(ExchangeBlock(channel, {&command, 1}, answer, LogMark::Full, &length).Ok());
    EXPECT_EQ(answer, Bytes(reply.begin(), reply.begin() + kAnswerBufferSize));
    // The length reported is the 120 bytes received, not the bytes copied, so a caller must not
    // use it unchecked as an index into the buffer.
    EXPECT_EQ(length, reply.size());
}

TEST_F(CardPresence, AnswerWithoutUsableStatus) {
    const Reply silent{{}, 0x06};
    // The block numbers run 0, 1, 0. The second answer has a status byte of zero and still counts
    // as an answer, though not as success. The third is a lone first byte without a status, so it
    // is asked for again three times, to silence.
    Script({{Hex("02 90 11")}, {Hex("03 00 11")}, {Hex("02")}, silent, silent, silent});
    const uint8_t command = 0x33;
    uint8_t answer[kAnswerBufferSize];
    EXPECT_TRUE(ExchangeBlock(channel, {&command, 1}, answer).Ok());
    const CardResult zero = ExchangeBlock(channel, {&command, 1}, answer);
    EXPECT_FALSE(zero.Ok());
    EXPECT_EQ(zero.Outcome, CardOutcome::Answered);
    EXPECT_EQ(zero.Status, 0x00);
    // The earlier status does not survive in the cleared head of the answer.
    EXPECT_EQ(Bytes(answer, answer + 3), Hex("03 00 11"));
    const CardResult pcbOnly = ExchangeBlock(channel, {&command, 1}, answer);
    EXPECT_EQ(pcbOnly.Outcome, CardOutcome::NoAnswer);
    // Status is 0 here as it was for the zero answer above, so the two cases can be told apart
    // only by Outcome.
    EXPECT_FALSE(pcbOnly.CardRefused());
    EXPECT_EQ(pcbOnly.Status, 0x00) << "no status is made up for it";
    // The buffer still held 03 00 11 from the exchange before; its head is cleared even when
    // nothing usable arrives.
    EXPECT_EQ(Bytes(answer, answer + 3), Hex("00 00 00"));
}

TEST_F(CardPresence, TooLongCommandIsNotSent) {
    const Bytes command(250, 0x33);
    uint8_t answer[kAnswerBufferSize];
    // NotSent differs from NoAnswer in that the card cannot have acted on the command.
    EXPECT_EQ(ExchangeBlock(channel, command, answer).Outcome, CardOutcome::NotSent);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CardPresence, KeyMaterialExchangeIsLoggedWithoutData) {
    Script({{Hex("02 90 AA BB")}});
    const uint8_t command[] = {0xA8, 0x00, 0x40, 0x11, 0x22};
    uint8_t answer[kAnswerBufferSize];
    EXPECT_TRUE(ExchangeBlock(channel, command, answer, LogMark::KeyMaterial).Ok());
    // The codes stay in the log while the bytes are left out in both directions, the AA BB of the
    // answer included.
    EXPECT_EQ(fixture.Window.LogLines, (std::vector<std::string>{"TX 4A: ", "RX 00: "}));
    // The mark affects the log alone; the reader still receives the whole command.
    EXPECT_EQ(sent[0].Data, Hex("01 02 A8 00 40 11 22"));
}

}  // namespace
}  // namespace tessel

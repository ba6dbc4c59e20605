// The host's secure session against one session written out byte for byte: what it sends, the
// keys and vectors it makes, and the answers it accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card/SecureSession.h"
#include "tests/card/SessionKnownAnswers.h"

namespace tessel {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace test::session;

Bytes Of(const uint8_t* bytes, size_t length) {
    return Bytes(bytes, bytes + length);
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// An answer as the checkers read it: from a whole answer buffer.
Bytes Answer(std::initializer_list<Bytes> parts) {
    Bytes answer = Joined(parts);
    answer.resize(48);
    return answer;
}

// A session that has sent part 2 of the known answers and waits for the card's answer.
SecureSession SessionAwaitingSecondAnswer() {
    SecureSession session{};
    uint8_t buffer[40];
    BuildFirstAuthenticate(session, buffer, kKeyAddress);
    TakeCardChallenge(session, kPart1Answer.data(), kKey.data());
    std::memcpy(session.RndA, kRndA.data(), 16);
    BuildSecondAuthenticate(session, buffer, kKey.data());
    return session;
}

// A session opened as the card of the known answers opens it.
SecureSession OpenedSession() {
    SecureSession session = SessionAwaitingSecondAnswer();
    EXPECT_TRUE(CheckSecondAuthenticate(session, kPart2Answer.data(), kKey.data()));
    return session;
}

TEST(SessionKnownAnswer, FirstAuthenticateSendsTheChallengesAndMakesTheSessionKeys) {
    SecureSession session{};
    uint8_t buffer[40];
    EXPECT_EQ(Of(buffer, BuildFirstAuthenticate(session, buffer, kKeyAddress)),
              test::Hex("70 0340 06 290634100104"));
    TakeCardChallenge(session, kPart1Answer.data(), kKey.data());
    EXPECT_EQ(Of(session.RndB, 16), kRndB);
    std::memcpy(session.RndA, kRndA.data(), 16);
    EXPECT_EQ(Of(buffer, BuildSecondAuthenticate(session, buffer, kKey.data())), kPart2Command);
    ASSERT_TRUE(CheckSecondAuthenticate(session, kPart2Answer.data(), kKey.data()));
    EXPECT_EQ(Of(session.TI, 4), kTi);
    EXPECT_EQ(Of(session.Kenc, 16), kKenc);
    EXPECT_EQ(Of(session.Kmac, 16), kKmac);
    EXPECT_EQ(session.R_Ctr, 0u);
    EXPECT_EQ(session.W_Ctr, 0u);
}

// An answer to part 2 that does not carry the rotated RndA, whichever of its blocks is spoilt,
// does not prove the key.
TEST(SessionKnownAnswer, SpoiltSecondAnswerIsNotProven) {
    for (size_t spoilt : {5u, 17u, 20u}) {
        SecureSession session = SessionAwaitingSecondAnswer();
        Bytes answer = kPart2Answer;
        answer[spoilt] ^= 0x01;
        EXPECT_FALSE(CheckSecondAuthenticate(session, answer.data(), kKey.data())) << spoilt;
    }
}

TEST(SessionKnownAnswer, VectorsCarryTheCountersAndTi) {
    SecureSession session{};
    std::memcpy(session.TI, kTi.data(), 4);
    session.R_Ctr = 1;
    session.W_Ctr = 2;
    uint8_t vector[16];
    CommandVector(session, vector);
    EXPECT_EQ(Of(vector, 16), kCommandVectorR1W2);
    AnswerVector(session, vector);
    EXPECT_EQ(Of(vector, 16), kAnswerVectorR1W2);
}

// Read, write and key write in the order of the known session, each command byte for byte and
// each answer's MAC accepted at the counter the command left.
TEST(SessionKnownAnswer, CommandsAndAnswersOfTheSession) {
    SecureSession session = OpenedSession();
    uint8_t buffer[40];

    EXPECT_EQ(Of(buffer, BuildRead(session, buffer, 4)), kReadCommand);
    EXPECT_TRUE(CheckReadAnswer(session, Answer({{0x90}, kBlockData, kReadAnswerMac}).data(), 4));

    std::memcpy(buffer + 3, kBlockData.data(), 16);
    EXPECT_EQ(Of(buffer, BuildWrite(session, buffer, 5)),
              Joined({{0xA3, 0x05, 0x00}, kBlockData, kWriteCommandMac}));
    EXPECT_TRUE(CheckWriteAnswer(session, Answer({{0x90}, kWriteAnswerMac}).data()));

    std::memcpy(buffer + 3, kNewKey.data(), 16);
    EXPECT_EQ(Of(buffer, BuildKeyWrite(session, buffer, 0x4002)), kKeyWriteCommand);
    EXPECT_TRUE(CheckWriteAnswer(session, Answer({{0x90}, kKeyWriteAnswerMac}).data()));
    // The write's answer is not the key write's: the counter moved on.
    EXPECT_FALSE(CheckWriteAnswer(session, Answer({{0x90}, kWriteAnswerMac}).data()));
}

}  // namespace
}  // namespace tessel

// The virtual card's session crypto against the session the host is held to, byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "card/Aes.h"
#include "tests/card/SessionKnownAnswers.h"
#include "vreader/SessionCrypto.h"

namespace tessel::vreader {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace test::session;

AesKey Key(const Bytes& bytes) {
    AesKey key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

template <size_t N>
Bytes Of(const std::array<uint8_t, N>& bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

Bytes Tail(const Bytes& bytes, size_t length) {
    return Bytes(bytes.end() - static_cast<std::ptrdiff_t>(length), bytes.end());
}

TEST(SessionCrypto, SessionKeysFromBothChallenges) {
    EXPECT_EQ(Of(EncryptionSessionKey(Key(kKey), kRndA.data(), kRndB.data())), kKenc);
    EXPECT_EQ(Of(MacSessionKey(Key(kKey), kRndA.data(), kRndB.data())), kKmac);
    // The challenges have different roles: swapped, they make other keys.
    EXPECT_NE(Of(EncryptionSessionKey(Key(kKey), kRndB.data(), kRndA.data())), kKenc);
    EXPECT_NE(Of(MacSessionKey(Key(kKey), kRndB.data(), kRndA.data())), kKmac);
}

TEST(SessionCrypto, ReaderDataVectorCarriesTiAndTheCounters) {
    EXPECT_EQ(Of(ReaderDataVector(kTi.data(), 1, 2)), kCommandVectorR1W2);
}

TEST(SessionCrypto, CommandMacsOfTheSession) {
    const struct {
        const char* name;
        Bytes command;  // with its MAC at the end
        uint16_t counter;
    } cases[] = {
        {"read", kReadCommand, 0},
        {"write", Joined({{0xA3, 0x05, 0x00}, kBlockData, kWriteCommandMac}), 0},
        {"key write", kKeyWriteCommand, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Of(CommandMac(Key(kKmac), kTi.data(), c.counter, c.command.data(),
                                c.command.size() - 8)),
                  Tail(c.command, 8))
            << c.name;
    }
}

TEST(SessionCrypto, AnswerMacsOfTheSession) {
    const Bytes readHeader = {0x04, 0x00, 0x01};
    EXPECT_EQ(Of(AnswerMac(Key(kKmac), kTi.data(), 1, readHeader.data(), readHeader.size(),
                           kBlockData.data(), kBlockData.size())),
              kReadAnswerMac);
    EXPECT_EQ(Of(AnswerMac(Key(kKmac), kTi.data(), 1, nullptr, 0, nullptr, 0)), kWriteAnswerMac);
    EXPECT_EQ(Of(AnswerMac(Key(kKmac), kTi.data(), 2, nullptr, 0, nullptr, 0)), kKeyWriteAnswerMac);
}

// The key write's payload comes back to the new key under Kenc from the reader's vector.
TEST(SessionCrypto, KeyWriteDecryptsToTheNewKey) {
    Block vector = ReaderDataVector(kTi.data(), 1, 1);
    uint8_t key[16];
    std::copy(kKeyWriteCommand.begin() + 3, kKeyWriteCommand.begin() + 19, key);
    CbcDecryptBlock(vector.data(), key, kKenc.data());
    EXPECT_EQ(Bytes(key, key + 16), kNewKey);
}

}  // namespace
}  // namespace tessel::vreader

/*
 * Checks the AES block, CBC and CMAC functions against published example vectors. The block
 * functions work in place on 16 bytes, and the CBC steps carry their state in a chain register
 * that the caller owns. The MAC tests run over prefixes of one example message and expect
 * ComputeMac to yield the odd-indexed bytes of the full CMAC. One of them rebuilds that CMAC from
 * the CBC step and the subkeys.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "card/Aes.h"
#include "tests/card/HexBytes.h"

namespace tessel {
namespace {

using test::Hex;
using Bytes = std::vector<uint8_t>;

Bytes Block(const uint8_t* data) {
    return Bytes(data, data + 16);
}

TEST(Aes, Fips197KnownAnswerBothWays) {
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    const Bytes cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");

    // The key goes into a writable copy so that the test can show both directions leave the
    // caller's key bytes as they were.
    uint8_t block[16], keyCopy[16];
    std::memcpy(block, plain.data(), 16);
    std::memcpy(keyCopy, key.data(), 16);
    AesEncrypt(block, keyCopy);
    EXPECT_EQ(Block(block), cipher);
    EXPECT_EQ(Block(keyCopy), key);

    AesDecrypt(block, keyCopy);
    EXPECT_EQ(Block(block), plain);
    EXPECT_EQ(Block(keyCopy), key);
}

// One thread's cipher is re-keyed on every call: alternating between the FIPS-197 example and
// the ECB-AES128 example of SP 800-38A gives each one's answer every time.
TEST(Aes, KeyChangesBetweenCallsTakeEffect) {
    const Bytes keys[2] = {Hex("000102030405060708090a0b0c0d0e0f"),
                           Hex("2b7e151628aed2a6abf7158809cf4f3c")};
    const Bytes plain[2] = {Hex("00112233445566778899aabbccddeeff"),
                            Hex("6bc1bee22e409f96e93d7e117393172a")};
    const Bytes cipher[2] = {Hex("69c4e0d86a7b0430d8cdb78070b4c55a"),
                             Hex("3ad77bb40d7a3660a89ecaf32466ef97")};
    for (int round = 0; round < 4; ++round) {
        // Rounds use keys 0, 1, 0, 1, so a key schedule kept from the call before would give the
        // wrong answer from round 1 on.
        const int k = round % 2;
        uint8_t block[16];
        std::memcpy(block, plain[k].data(), 16);
        AesEncrypt(block, keys[k].data());
        EXPECT_EQ(Block(block), cipher[k]) << round;
    }
}

// CBC-AES128 example of SP 800-38A: two blocks chained through one register.
TEST(Aes, CbcStepsChainBothWays) {
    const Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain[2] = {Hex("6bc1bee22e409f96e93d7e117393172a"),
                            Hex("ae2d8a571e03ac9c9eb76fac45af8e51")};
    const Bytes cipher[2] = {Hex("7649abac8119b246cee98e9b12e9197d"),
                             Hex("5086cb9b507219ee95db113a917678b2")};

    uint8_t chain[16], block[16];
    std::memcpy(chain, iv.data(), 16);
    for (int i = 0; i < 2; ++i) {
        std::memcpy(block, plain[i].data(), 16);
        CbcEncryptBlock(chain, block, key.data());
        EXPECT_EQ(Block(block), cipher[i]);
        // The register now holds the ciphertext just produced, which is what the next block is
        // chained with.
        EXPECT_EQ(Block(chain), cipher[i]);
    }
    // Encryption left the second ciphertext block in the register, so decryption has to start
    // again from the IV.
    std::memcpy(chain, iv.data(), 16);
    for (int i = 0; i < 2; ++i) {
        std::memcpy(block, cipher[i].data(), 16);
        CbcDecryptBlock(chain, block, key.data());
        EXPECT_EQ(Block(block), plain[i]);
        // After decryption the register holds the ciphertext that came in, not the plaintext.
        // Since the block is overwritten in place, the step has to keep that ciphertext before it
        // is lost.
        EXPECT_EQ(Block(chain), cipher[i]);
    }
}

// Calls from many threads at the same moment each use handles no other call holds: every
// thread gets the FIPS-197 answer every time.
TEST(Aes, ManyThreadsAtOnceEachGetTheKnownAnswer) {
    constexpr int kThreads = 48;
    constexpr int kCalls = 20;
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    const Bytes cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    // The barrier opens when 48 threads have arrived, so its count must equal the number of
    // threads started; with fewer, they would wait forever.
    std::barrier start(kThreads);
    std::vector<int> right(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run. The rest is shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int call = 0; call < kCalls; ++call) {
                uint8_t block[16];
                std::memcpy(block, plain.data(), 16);
                AesEncrypt(block, key.data());
                // Each thread counts in its own element, so no lock is needed, and the counts are
                // read after the joins.
                if (Block(block) == cipher) ++right[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(right[t], kCalls) << t;
}

const Bytes kMacKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
// Four blocks, 64 bytes: Mac and FullCmac copy a prefix of this, so their length must not exceed
// 64.
const Bytes kMacMessage =
    Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

// The message buffer is exactly as large as the padding needs, so an overrun shows under ASan.
Bytes Mac(uint32_t length) {
    // Rounds up to whole blocks: 40 gives 55 / 16 * 16 = 48. An empty message still needs one
    // block, since its padding fills 16 bytes.
    Bytes message(length == 0 ? 16 : (length + 15) / 16 * 16);
    std::memcpy(message.data(), kMacMessage.data(), length);
    uint8_t reg[16];
    ComputeMac(reg, message.data(), length, kMacKey.data());
    // The truncated MAC is the first eight bytes of the register; the other eight are not
    // compared.
    return Bytes(reg, reg + 8);
}

Bytes FullCmac(uint32_t length) {
    Bytes message(length == 0 ? 16 : (length + 15) / 16 * 16);
    std::memcpy(message.data(), kMacMessage.data(), length);
    uint8_t out[16];
    Cmac(out, message.data(), length, kMacKey.data());
    return Block(out);
}

Bytes OddBytes(const Bytes& cmac) {
    Bytes odd;
    // Takes indices 1, 3 up to 15, eight bytes: bb1d6929... contributes 1d, 29 and so on.
    for (size_t i = 1; i < 16; i += 2) odd.push_back(cmac[i]);
    return odd;
}

TEST(ComputeMac, Sp80038bExamplesWholeAndTruncatedToOddBytes) {
    const struct {
        uint32_t length;
        const char* cmac;
    } cases[] = {
        {0, "bb1d6929e95937287fa37d129b756746"},
        {16, "070a16b46b4d4144f79bdd9dd04a287c"},
        {40, "dfa66747de9ae63030ca32611497c827"},
        {64, "51f0bebf7e3b9d92fc49741779363cfe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FullCmac(c.length), Hex(c.cmac)) << c.length;
        EXPECT_EQ(Mac(c.length), OddBytes(Hex(c.cmac))) << c.length;
    }
}

// Whole blocks take K1 unpadded, partial ones are padded with 80 00.. and take K2. The expected
// CMAC is built by hand from the published subkeys of the example key.
TEST(ComputeMac, SubkeyFollowsMessageLength) {
    const Bytes k1 = Hex("fbeed618357133667c85e08f7236a8de");
    const Bytes k2 = Hex("f7ddac306ae266ccf90bc11ee46d513b");
    // Lengths 10 and 25 are partial, 16 and 32 whole. Zero does not fit this loop: 0 % 16 would
    // count as whole, leaving no last block to take the subkey.
    for (uint32_t length : {10u, 16u, 25u, 32u}) {
        const bool whole = length % 16 == 0;
        Bytes padded(kMacMessage.begin(), kMacMessage.begin() + length);
        if (!whole) {
            padded.push_back(0x80);
            // For 25 bytes the 80 makes 26, and zeros fill up to (25 + 15) / 16 * 16 = 32.
            padded.resize((length + 15) / 16 * 16, 0x00);
        }
        const Bytes& subkey = whole ? k1 : k2;
        // Only the last block takes the subkey; earlier blocks go into the chain as they are.
        for (size_t i = 0; i < 16; ++i) padded[padded.size() - 16 + i] ^= subkey[i];

        // CMAC is CBC encryption from a zero register, and the register after the last block is
        // the full CMAC.
        uint8_t chain[16] = {};
        for (size_t offset = 0; offset < padded.size(); offset += 16)
            CbcEncryptBlock(chain, padded.data() + offset, kMacKey.data());
        EXPECT_EQ(Mac(length), OddBytes(Block(chain))) << length;
    }
}

}  // namespace
}  // namespace tessel

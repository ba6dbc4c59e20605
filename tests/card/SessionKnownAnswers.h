#pragma once

// One secure session written out byte for byte, for the host's session code and the virtual
// card's alike. The bytes were worked out outside this code base, with OpenSSL's AES-128 (ECB,
// CBC) and CMAC from the public layouts below; the key derivation and one answer MAC were checked
// again with `openssl enc -aes-128-ecb` and `openssl mac -cipher AES-128-CBC CMAC`. The key is
// FIPS-197's example key and RndB its example plaintext, so the card's first answer is FIPS-197's
// example ciphertext. Counters go on the wire as 2 bytes, low byte first. A MAC is the CMAC
// (SP 800-38B) of the message under Kmac, cut to its bytes 1, 3, .., 15.

#include <cstdint>
#include <vector>

#include "tests/card/HexBytes.h"

namespace tessel::test::session {

inline const std::vector<uint8_t> kKey = Hex("000102030405060708090A0B0C0D0E0F");
inline const std::vector<uint8_t> kRndA = Hex("A0A1A2A3A4A5A6A7A8A9AAABACADAEAF");
inline const std::vector<uint8_t> kRndB = Hex("00112233445566778899AABBCCDDEEFF");
inline const std::vector<uint8_t> kTi = Hex("9A3C5E71");
inline constexpr uint16_t kKeyAddress = 0x4003;

// First Authenticate. The card's answer to its first command (70): 90 | E(K, RndB).
inline const std::vector<uint8_t> kPart1Answer = Hex("90 69C4E0D86A7B0430D8CDB78070B4C55A");
// Its second command: 72 | CBC(K, zero vector, RndA | RndB rotated left by one byte).
inline const std::vector<uint8_t> kPart2Command =
    Hex("72 5E18D1FEF61D087EC0A33ED734A7918F 7C1E3628D38FE5EEECE3753F7764AA42");
// The card's answer to that: 90 | CBC(K, zero vector, TI | RndA rotated left by one byte | the
// card's capabilities 291034060104 | the reader's 290634100104).
inline const std::vector<uint8_t> kPart2Answer =
    Hex("90 84F17131A5702DDDB6A8E5B1271B2A54 0B0FD319CE4C39DCB278E7D3DD2E5791");

// Kenc = E(K, RndA[11..15] | RndB[11..15] | (RndA ^ RndB)[4..8] | 11)
//      = E(K, ABACADAEAF BBCCDDEEFF E0F0C0D020 11)
inline const std::vector<uint8_t> kKenc = Hex("E4DF2E77863F151D3AFCCAAD062CC577");
// Kmac = E(K, RndA[7..11] | RndB[7..11] | (RndA ^ RndB)[0..4] | 22)
//      = E(K, A7A8A9AAAB 778899AABB A0B08090E0 22)
inline const std::vector<uint8_t> kKmac = Hex("66FDE7A16B524CF854C5018C6D5AF570");

// The vectors at R_Ctr 1, W_Ctr 2: of data the reader sends, TI | (R_Ctr | W_Ctr) x 3; of data
// the card sends, (R_Ctr | W_Ctr) x 3 | TI.
inline const std::vector<uint8_t> kCommandVectorR1W2 = Hex("9A3C5E71 01000200 01000200 01000200");
inline const std::vector<uint8_t> kAnswerVectorR1W2 = Hex("01000200 01000200 01000200 9A3C5E71");

// The session's commands in order, with the card's answers.
inline const std::vector<uint8_t> kBlockData = Hex("3243F6A8885A308D313198A2E0370734");
// Read of block 4 at R_Ctr 0: MAC of 33 | 0000 | TI | 0400 | 01,
// CMAC 3288539304844DE6F4281AF0D6A0842C.
inline const std::vector<uint8_t> kReadCommand = Hex("33 0400 01 889384E628F0A02C");
// Its answer at R_Ctr 1: MAC of 90 | 0100 | TI | 0400 | 01 | data,
// CMAC 7BFC0E54F8542EC210F219A343742608.
inline const std::vector<uint8_t> kReadAnswerMac = Hex("FC5454C2F2A37408");
// Write of the data to block 5 at W_Ctr 0: MAC of A3 | 0000 | TI | 0500 | data,
// CMAC E41C722559FCE4BD131EDF54324AA38A.
inline const std::vector<uint8_t> kWriteCommandMac = Hex("1C25FCBD1E544A8A");
// Its answer at W_Ctr 1: MAC of 90 | 0100 | TI, CMAC 7177340FEC244F9C71483B984E764A96.
inline const std::vector<uint8_t> kWriteAnswerMac = Hex("770F249C48987696");
// Encrypted write of key 0x4002 at R_Ctr 1, W_Ctr 1: the new key under Kenc in CBC from the
// reader's vector 9A3C5E71 01000100 01000100 01000100, then the MAC of A1 | 0100 | TI | 0240 |
// the encrypted key, CMAC F9F73CD5FA37CB25D946C7A1E8D9EFDF.
inline const std::vector<uint8_t> kNewKey = Hex("FFEEDDCCBBAA99887766554433221100");
inline const std::vector<uint8_t> kKeyWriteCommand =
    Hex("A1 0240 A14C5791BB348EE768D0E5C40963DDD9 F7D5372546A1D9DF");
// Its answer at W_Ctr 2: MAC of 90 | 0200 | TI, CMAC F283F237EB46922940AAAF1EC5A05D0B.
inline const std::vector<uint8_t> kKeyWriteAnswerMac = Hex("83374629AA1EA00B");

}  // namespace tessel::test::session

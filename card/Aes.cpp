#include "card/Aes.h"

#include <array>
#include <cstring>

namespace tessel {
namespace {

using Table = std::array<uint8_t, 256>;

constexpr Table kSbox = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

constexpr Table InvertSbox() {
    Table inverse{};
    for (int i = 0; i < 256; ++i) inverse[kSbox[i]] = static_cast<uint8_t>(i);
    return inverse;
}

constexpr uint8_t Xtime(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

// Multiplication by 2, 4 or 8 in GF(2^8) with the polynomial 0x11B.
constexpr Table MultiplyTable(int doublings) {
    Table table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t value = static_cast<uint8_t>(i);
        for (int d = 0; d < doublings; ++d) value = Xtime(value);
        table[i] = value;
    }
    return table;
}

constexpr Table kInvSbox = InvertSbox();
constexpr Table kMul2 = MultiplyTable(1);
constexpr Table kMul4 = MultiplyTable(2);
constexpr Table kMul8 = MultiplyTable(3);

void AddRoundKey(uint8_t block[16], const uint8_t key[16]) {
    for (int i = 0; i < 16; ++i) block[i] ^= key[i];
}

void SubBytes(uint8_t block[16]) {
    for (int i = 0; i < 16; ++i) block[i] = kSbox[block[i]];
}

void InvSubBytes(uint8_t block[16]) {
    for (int i = 0; i < 16; ++i) block[i] = kInvSbox[block[i]];
}

// Row r of the column-major state sits at bytes r, r + 4, r + 8, r + 12; it turns left by r.
void ShiftRows(uint8_t block[16]) {
    uint8_t t = block[1];
    block[1] = block[5], block[5] = block[9], block[9] = block[13], block[13] = t;
    t = block[2], block[2] = block[10], block[10] = t;
    t = block[6], block[6] = block[14], block[14] = t;
    t = block[15];
    block[15] = block[11], block[11] = block[7], block[7] = block[3], block[3] = t;
}

void InvShiftRows(uint8_t block[16]) {
    uint8_t t = block[13];
    block[13] = block[9], block[9] = block[5], block[5] = block[1], block[1] = t;
    t = block[2], block[2] = block[10], block[10] = t;
    t = block[6], block[6] = block[14], block[14] = t;
    t = block[3];
    block[3] = block[7], block[7] = block[11], block[11] = block[15], block[15] = t;
}

void MixColumns(uint8_t block[16]) {
    for (int c = 0; c < 16; c += 4) {
        uint8_t* a = block + c;
        const uint8_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        const uint8_t t = a0 ^ a1 ^ a2 ^ a3;
        a[0] = a0 ^ t ^ Xtime(a0 ^ a1);
        a[1] = a1 ^ t ^ Xtime(a1 ^ a2);
        a[2] = a2 ^ t ^ Xtime(a2 ^ a3);
        a[3] = a3 ^ t ^ Xtime(a3 ^ a0);
    }
}

void InvMixColumns(uint8_t block[16]) {
    for (int c = 0; c < 16; c += 4) {
        uint8_t* a = block + c;
        const uint8_t in[4] = {a[0], a[1], a[2], a[3]};
        const uint8_t sum = in[0] ^ in[1] ^ in[2] ^ in[3];
        const uint8_t nine = kMul8[sum] ^ sum;
        for (int i = 0; i < 4; ++i) {
            const uint8_t x0 = in[i], x1 = in[(i + 1) & 3], x2 = in[(i + 2) & 3];
            a[i] = nine ^ kMul4[x0] ^ kMul2[x0] ^ x0 ^ kMul2[x1] ^ kMul4[x2];
        }
    }
}

// The next round key of the expansion, developed in place.
void NextRoundKey(uint8_t key[16], uint8_t roundConstant) {
    key[0] ^= kSbox[key[13]] ^ roundConstant;
    key[1] ^= kSbox[key[14]];
    key[2] ^= kSbox[key[15]];
    key[3] ^= kSbox[key[12]];
    for (int i = 4; i < 16; ++i) key[i] ^= key[i - 4];
}

// Undoes NextRoundKey: the later words first, then the first word from the restored last one.
void PreviousRoundKey(uint8_t key[16], uint8_t roundConstant) {
    for (int i = 15; i >= 4; --i) key[i] ^= key[i - 4];
    key[0] ^= kSbox[key[13]] ^ roundConstant;
    key[1] ^= kSbox[key[14]];
    key[2] ^= kSbox[key[15]];
    key[3] ^= kSbox[key[12]];
}

constexpr uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1b, 0x36};

// Shifts a 128-bit big-endian value left by one bit, folding the carry back with 0x87.
void DeriveSubkey(uint8_t key[16]) {
    const bool carry = key[0] & 0x80;
    for (int i = 0; i < 15; ++i) key[i] = static_cast<uint8_t>((key[i] << 1) | (key[i + 1] >> 7));
    key[15] = static_cast<uint8_t>(key[15] << 1);
    if (carry) key[15] ^= 0x87;
}

}  // namespace

void AesEncrypt(uint8_t block[16], uint8_t workingKey[16]) {
    AddRoundKey(block, workingKey);
    for (int round = 1; round <= 10; ++round) {
        SubBytes(block);
        ShiftRows(block);
        if (round != 10) MixColumns(block);
        NextRoundKey(workingKey, kRoundConstants[round - 1]);
        AddRoundKey(block, workingKey);
    }
}

void AesDecrypt(uint8_t block[16], const uint8_t key[16]) {
    uint8_t working[16];
    std::memcpy(working, key, 16);
    for (uint8_t roundConstant : kRoundConstants) NextRoundKey(working, roundConstant);
    AddRoundKey(block, working);
    for (int round = 10; round >= 1; --round) {
        if (round != 10) InvMixColumns(block);
        InvSubBytes(block);
        InvShiftRows(block);
        PreviousRoundKey(working, kRoundConstants[round - 1]);
        AddRoundKey(block, working);
    }
}

void CbcEncryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    uint8_t working[16];
    std::memcpy(working, key, 16);
    AddRoundKey(block, chain);
    AesEncrypt(block, working);
    std::memcpy(chain, block, 16);
}

void CbcDecryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    uint8_t ciphertext[16];
    std::memcpy(ciphertext, block, 16);
    AesDecrypt(block, key);
    AddRoundKey(block, chain);
    std::memcpy(chain, ciphertext, 16);
}

void ComputeMac(uint8_t registerOut[16], uint8_t* message, uint32_t length, const uint8_t key[16]) {
    uint8_t subkey[16] = {};
    uint8_t working[16];
    std::memcpy(working, key, 16);
    AesEncrypt(subkey, working);
    DeriveSubkey(subkey);  // K1

    uint32_t padded = length;
    if (length == 0 || length % 16 != 0) {
        DeriveSubkey(subkey);  // K2
        padded = (length / 16 + 1) * 16;
        message[length] = 0x80;
        std::memset(message + length + 1, 0, padded - length - 1);
    }
    AddRoundKey(message + padded - 16, subkey);

    std::memset(registerOut, 0, 16);
    for (uint32_t offset = 0; offset < padded; offset += 16) {
        uint8_t block[16];
        std::memcpy(block, message + offset, 16);
        CbcEncryptBlock(registerOut, block, key);
    }
    // Card MACs keep the odd bytes of the CMAC; the loop reads ahead of where it writes.
    for (int i = 0; i < 8; ++i) registerOut[i] = registerOut[2 * i + 1];
}

}  // namespace tessel

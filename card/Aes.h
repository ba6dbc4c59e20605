#pragma once

#include <cstdint>

namespace tessel {

// AES-128 on one 16-byte block in place (libgcrypt); the key is not changed.
void AesEncrypt(uint8_t block[16], const uint8_t key[16]);
void AesDecrypt(uint8_t block[16], const uint8_t key[16]);

// One CBC step each; chain is the running register, key is not changed.
void CbcEncryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]);
void CbcDecryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]);

// AES-CMAC of length bytes, all 16 bytes of it.
void Cmac(uint8_t out[16], const uint8_t* message, uint32_t length, const uint8_t key[16]);

// AES-CMAC of length bytes, truncated to the odd bytes 1, 3, .., 15, left in registerOut[0..7].
void ComputeMac(uint8_t registerOut[16], const uint8_t* message, uint32_t length,
                const uint8_t key[16]);

}  // namespace tessel

#include "card/Aes.h"

#include <gcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/CryptoLibrary.h"

namespace tessel {
namespace {

constexpr size_t kKeyBytes = 16;
constexpr size_t kBlockBytes = 16;

// Arguments are fixed-size and valid here, so an error means a broken library: nothing to go on.
void Require(gcry_error_t error, const char* what) {
    if (error == 0) return;
    std::fprintf(stderr, "libgcrypt %s: %s\n", what, gcry_strerror(error));
    std::abort();
}

// One set of handles per thread, opened once and re-keyed per call: opening a handle costs more
// than the cipher. They live in secure memory, as they hold the last key's schedule.
class Handles {
  public:
    Handles() {
        EnsureCryptoLibrary();
        Require(
            gcry_cipher_open(&ecb_, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_SECURE),
            "open ECB");
        Require(
            gcry_cipher_open(&cbc_, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_SECURE),
            "open CBC");
        Require(gcry_mac_open(&cmac_, GCRY_MAC_CMAC_AES, GCRY_MAC_FLAG_SECURE, nullptr),
                "open CMAC");
    }
    ~Handles() {
        gcry_mac_close(cmac_);
        gcry_cipher_close(cbc_);
        gcry_cipher_close(ecb_);
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    gcry_cipher_hd_t Ecb(const uint8_t* key) {
        Require(gcry_cipher_setkey(ecb_, key, kKeyBytes), "ECB key");
        return ecb_;
    }
    gcry_cipher_hd_t Cbc(const uint8_t* key, const uint8_t* vector) {
        Require(gcry_cipher_setkey(cbc_, key, kKeyBytes), "CBC key");
        Require(gcry_cipher_setiv(cbc_, vector, kBlockBytes), "CBC vector");
        return cbc_;
    }
    gcry_mac_hd_t Cmac(const uint8_t* key) {
        Require(gcry_mac_setkey(cmac_, key, kKeyBytes), "CMAC key");
        Require(gcry_mac_reset(cmac_), "CMAC reset");
        return cmac_;
    }

  private:
    gcry_cipher_hd_t ecb_ = nullptr;
    gcry_cipher_hd_t cbc_ = nullptr;
    gcry_mac_hd_t cmac_ = nullptr;
};

Handles& ThisThread() {
    thread_local Handles handles;
    return handles;
}

}  // namespace

void AesEncrypt(uint8_t block[16], const uint8_t key[16]) {
    Require(gcry_cipher_encrypt(ThisThread().Ecb(key), block, kBlockBytes, nullptr, 0), "encrypt");
}

void AesDecrypt(uint8_t block[16], const uint8_t key[16]) {
    Require(gcry_cipher_decrypt(ThisThread().Ecb(key), block, kBlockBytes, nullptr, 0), "decrypt");
}

void CbcEncryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    Require(gcry_cipher_encrypt(ThisThread().Cbc(key, chain), block, kBlockBytes, nullptr, 0),
            "CBC encrypt");
    std::memcpy(chain, block, kBlockBytes);
}

void CbcDecryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    uint8_t ciphertext[kBlockBytes];
    std::memcpy(ciphertext, block, kBlockBytes);
    Require(gcry_cipher_decrypt(ThisThread().Cbc(key, chain), block, kBlockBytes, nullptr, 0),
            "CBC decrypt");
    std::memcpy(chain, ciphertext, kBlockBytes);
}

void ComputeMac(uint8_t registerOut[16], const uint8_t* message, uint32_t length,
                const uint8_t key[16]) {
    gcry_mac_hd_t mac = ThisThread().Cmac(key);
    Require(gcry_mac_write(mac, message, length), "CMAC write");
    size_t macLength = kBlockBytes;
    Require(gcry_mac_read(mac, registerOut, &macLength), "CMAC read");
    // Card MACs keep the odd bytes of the CMAC; the loop reads ahead of where it writes.
    for (int i = 0; i < 8; ++i) registerOut[i] = registerOut[2 * i + 1];
}

}  // namespace tessel

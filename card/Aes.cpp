#include "card/Aes.h"

#include <gcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// A set of handles, opened once and re-keyed per call: opening a handle costs more than the
// cipher. They live in secure memory, as they hold the last key's schedule.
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
        keyed_ |= kEcbKeyed;
        return ecb_;
    }
    gcry_cipher_hd_t Cbc(const uint8_t* key, const uint8_t* vector) {
        Require(gcry_cipher_setkey(cbc_, key, kKeyBytes), "CBC key");
        Require(gcry_cipher_setiv(cbc_, vector, kBlockBytes), "CBC vector");
        keyed_ |= kCbcKeyed;
        return cbc_;
    }
    gcry_mac_hd_t Cmac(const uint8_t* key) {
        Require(gcry_mac_setkey(cmac_, key, kKeyBytes), "CMAC key");
        Require(gcry_mac_reset(cmac_), "CMAC reset");
        keyed_ |= kCmacKeyed;
        return cmac_;
    }

    // A key schedule holds the key itself: a set of handles waiting for its next call holds the
    // zero key's schedules instead of the last key's. The decryption schedule is made at the
    // first decryption after a new key, so one block is decrypted to replace it.
    void ForgetKeys() {
        static constexpr uint8_t kZeroKey[kKeyBytes] = {};
        uint8_t block[kBlockBytes] = {};
        for (const auto& [flag, cipher] :
             {std::pair{kEcbKeyed, ecb_}, std::pair{kCbcKeyed, cbc_}}) {
            if ((keyed_ & flag) == 0) continue;
            Require(gcry_cipher_setkey(cipher, kZeroKey, kKeyBytes), "zero key");
            Require(gcry_cipher_decrypt(cipher, block, kBlockBytes, nullptr, 0), "zero decrypt");
        }
        if (keyed_ & kCmacKeyed) Require(gcry_mac_setkey(cmac_, kZeroKey, kKeyBytes), "CMAC key");
        keyed_ = 0;
    }

  private:
    static constexpr unsigned kEcbKeyed = 1, kCbcKeyed = 2, kCmacKeyed = 4;
    unsigned keyed_ = 0;  // the handles that hold a key since the last ForgetKeys
    gcry_cipher_hd_t ecb_ = nullptr;
    gcry_cipher_hd_t cbc_ = nullptr;
    gcry_mac_hd_t cmac_ = nullptr;
};

// Sets of handles not in use. A call takes one and gives it back, so there are as many sets as
// calls ever ran at the same time. (Per-thread handles would need thread_local destructors, which
// MinGW runs after the thread's storage is gone.)
class HandlePool {
  public:
    std::unique_ptr<Handles> Take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                std::unique_ptr<Handles> handles = std::move(free_.back());
                free_.pop_back();
                return handles;
            }
        }
        return std::make_unique<Handles>();
    }
    void Give(std::unique_ptr<Handles> handles) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(handles));
    }

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Handles>> free_;
};

HandlePool& Pool() {
    static HandlePool pool;
    return pool;
}

// One call's handles, given back when the call ends.
class Lease {
  public:
    Lease() : handles_(Pool().Take()) {}
    ~Lease() {
        handles_->ForgetKeys();
        Pool().Give(std::move(handles_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Handles* operator->() { return handles_.get(); }

  private:
    std::unique_ptr<Handles> handles_;
};

}  // namespace

void AesEncrypt(uint8_t block[16], const uint8_t key[16]) {
    Lease handles;
    Require(gcry_cipher_encrypt(handles->Ecb(key), block, kBlockBytes, nullptr, 0), "encrypt");
}

void AesDecrypt(uint8_t block[16], const uint8_t key[16]) {
    Lease handles;
    Require(gcry_cipher_decrypt(handles->Ecb(key), block, kBlockBytes, nullptr, 0), "decrypt");
}

void CbcEncryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    Lease handles;
    Require(gcry_cipher_encrypt(handles->Cbc(key, chain), block, kBlockBytes, nullptr, 0),
            "CBC encrypt");
    std::memcpy(chain, block, kBlockBytes);
}

void CbcDecryptBlock(uint8_t chain[16], uint8_t block[16], const uint8_t key[16]) {
    uint8_t ciphertext[kBlockBytes];
    std::memcpy(ciphertext, block, kBlockBytes);
    Lease handles;
    Require(gcry_cipher_decrypt(handles->Cbc(key, chain), block, kBlockBytes, nullptr, 0),
            "CBC decrypt");
    std::memcpy(chain, ciphertext, kBlockBytes);
}

void Cmac(uint8_t out[16], const uint8_t* message, uint32_t length, const uint8_t key[16]) {
    Lease handles;
    gcry_mac_hd_t mac = handles->Cmac(key);
    Require(gcry_mac_write(mac, message, length), "CMAC write");
    size_t macLength = kBlockBytes;
    Require(gcry_mac_read(mac, out, &macLength), "CMAC read");
}

void ComputeMac(uint8_t registerOut[16], const uint8_t* message, uint32_t length,
                const uint8_t key[16]) {
    Cmac(registerOut, message, length, key);
    // Card MACs keep the odd bytes of the CMAC; the loop reads ahead of where it writes.
    for (int i = 0; i < 8; ++i) registerOut[i] = registerOut[2 * i + 1];
}

}  // namespace tessel

#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "base/LockedMemory.h"

namespace tessel {

// One object of plain bytes in locked memory (base/LockedMemory.h), zero at the start and wiped
// when it goes. It is never copied; a move hands the memory over and leaves the source empty,
// fit only to be assigned to or destroyed.
template <typename T>
class Locked {
    static_assert(std::is_trivially_copyable_v<T>, "only plain bytes are kept locked");

  public:
    Locked() : value_(static_cast<T*>(AllocateLocked(sizeof(T)))) { *value_ = T{}; }
    ~Locked() { ReleaseLocked(value_, sizeof(T)); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked(Locked&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Locked& operator=(Locked&& other) noexcept {
        if (this != &other) {
            ReleaseLocked(value_, sizeof(T));
            value_ = std::exchange(other.value_, nullptr);
        }
        return *this;
    }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_; }
    const T* operator->() const { return value_; }

  private:
    T* value_;
};

// An AES-128 key in locked memory. It is made from the bytes of a key (an implicit conversion,
// so that a key table entry or a parsed key can be given where one is wanted) and gives them as
// a span; it is never copied, only moved, and wiped when it goes.
class SecretKey {
  public:
    using Bytes16 = std::array<uint8_t, 16>;

    SecretKey() = default;                          // all zero
    SecretKey(const Bytes16& key) { *key_ = key; }  // NOLINT: implicit on purpose
    explicit SecretKey(std::span<const uint8_t, 16> key) {
        for (size_t i = 0; i < 16; ++i) (*key_)[i] = key[i];
    }
    SecretKey(SecretKey&&) noexcept = default;
    SecretKey& operator=(SecretKey&&) noexcept = default;
    SecretKey& operator=(const Bytes16& key) {
        *key_ = key;
        return *this;
    }

    const Bytes16& Value() const { return *key_; }
    uint8_t* data() { return key_->data(); }
    const uint8_t* data() const { return key_->data(); }
    std::span<uint8_t, 16> Bytes() { return *key_; }
    std::span<const uint8_t, 16> Bytes() const { return *key_; }
    operator std::span<const uint8_t, 16>() const { return *key_; }  // NOLINT

    // Compares every byte whatever the first difference, so the time taken says nothing.
    friend bool operator==(const SecretKey& a, const Bytes16& b) {
        uint8_t difference = 0;
        for (size_t i = 0; i < 16; ++i) difference |= static_cast<uint8_t>((*a.key_)[i] ^ b[i]);
        return difference == 0;
    }
    friend bool operator==(const SecretKey& a, const SecretKey& b) { return a == *b.key_; }

  private:
    Locked<Bytes16> key_;
};

}  // namespace tessel

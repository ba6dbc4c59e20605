#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// Makes libgcrypt ready once per process: version check, secure memory, end of set-up. Every
// function here and in card/Aes.h calls it first, so programs and tests need not.
void EnsureCryptoLibrary();

// Fills bytes from a strong random source (for challenges): libgcrypt's on Linux, the system's
// generator on Windows, where libgcrypt's own generator is never started.
void FillStrongRandom(uint8_t* bytes, size_t length);

}  // namespace tessel

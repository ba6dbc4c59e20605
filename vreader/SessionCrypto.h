#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vreader/CardMemory.h"

namespace tessel::vreader {

// The card's side of a secure session, made here from the AES and CMAC primitives alone: the
// session keys of a First Authenticate, the vector of the data the reader encrypts, and the
// truncated MACs of commands and answers.

using SessionMac = std::array<uint8_t, 8>;

// Kenc = E(key, RndA[11..15] | RndB[11..15] | (RndA ^ RndB)[4..8] | 11).
AesKey EncryptionSessionKey(const AesKey& key, const uint8_t rndA[16], const uint8_t rndB[16]);
// Kmac = E(key, RndA[7..11] | RndB[7..11] | (RndA ^ RndB)[0..4] | 22).
AesKey MacSessionKey(const AesKey& key, const uint8_t rndA[16], const uint8_t rndB[16]);

// The vector of data the reader sends: TI, then the read and the write counter three times.
Block ReaderDataVector(const uint8_t ti[4], uint16_t readCounter, uint16_t writeCounter);

// The MAC a command carries after its first macOffset bytes: over its code, the counter, TI and
// its bytes 1 .. macOffset - 1.
SessionMac CommandMac(const AesKey& kmac, const uint8_t ti[4], uint16_t counter,
                      const uint8_t* command, size_t macOffset);
// The MAC of an answer with status 0x90: over the status, the counter, TI, the header (a read's
// block number and count) and the payload.
SessionMac AnswerMac(const AesKey& kmac, const uint8_t ti[4], uint16_t counter,
                     const uint8_t* header, size_t headerLength, const uint8_t* payload,
                     size_t payloadLength);

}  // namespace tessel::vreader

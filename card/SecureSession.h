#pragma once

#include <cstddef>
#include <cstdint>

#include "card/CardResult.h"

namespace tessel {

class CardChannel;

// The secure-messaging session of the last First Authenticate on one card channel.
struct SecureSession {
    uint8_t Chain[16];
    uint8_t TI[4];
    uint8_t RndA[16];
    uint8_t RndB[16];
    uint8_t Kenc[16];
    uint8_t Kmac[16];
    uint32_t W_Ctr;
    uint32_t R_Ctr;
};

// Wipes the session's keys, challenges and counters; the next operation authenticates afresh.
void EndSession(SecureSession& session);

// Authenticates to keyAddress with the first slot of KeyMask that the card accepts: Ok() with
// AuthSlot naming the slot; NoCard; KeyRefused with the last refusal when the card refused every
// selected slot; NoKeyTried. A failed exchange or an unproven answer ends the attempts: neither
// is a refusal.
CardResult Authenticate(CardChannel& channel, int keyAddress);

// One First Authenticate with the given key: Ok() when the session is open; Answered with the
// card's status when it refused; AnswerUnproven when its answer did not prove the key; else why
// the exchange failed.
CardResult AuthenticateWithKey(CardChannel& channel, const uint8_t key[16], int keyAddress);

// The commands of the session and the checks of the card's answers. Builders write the command
// into buffer and return its length; checkers take the answer from the status byte on and say
// whether it is accepted. The answers to Read, Write and encrypted Write must carry the MAC the
// card computes under Kmac: over 0x90, the counter already advanced, TI and, for a read, the
// block number (2 bytes), the block count and the data.

// First Authenticate, part 1: starts a session for keyAddress (40-byte buffer).
size_t BuildFirstAuthenticate(SecureSession& session, uint8_t* buffer, int keyAddress);
// The card's answer to part 1: takes its challenge RndB (status, then 16 bytes).
void TakeCardChallenge(SecureSession& session, const uint8_t* answer, const uint8_t key[16]);
// First Authenticate, part 2: the reader's challenge RndA, which the caller has put in the
// session, and the card's rotated.
size_t BuildSecondAuthenticate(SecureSession& session, uint8_t* buffer, const uint8_t key[16]);
// The card's answer to part 2: accepted when it proves the key; then the session keys are made.
bool CheckSecondAuthenticate(SecureSession& session, const uint8_t* answer, const uint8_t key[16]);

// The initialisation vectors of encrypted data, counters 2 bytes low byte first: of data that the
// reader sends, TI then R_Ctr, W_Ctr three times; of data that the card sends, R_Ctr, W_Ctr three
// times then TI.
void CommandVector(const SecureSession& session, uint8_t out[16]);
void AnswerVector(const SecureSession& session, uint8_t out[16]);

// Read of one block with MAC on command and answer.
size_t BuildRead(SecureSession& session, uint8_t* buffer, int block);
// Write of one block: the 16 data bytes are already at buffer[3..18].
size_t BuildWrite(SecureSession& session, uint8_t* buffer, int block);
// Encrypted write of a key: the new key in clear is at buffer[3..18] and is encrypted there.
size_t BuildKeyWrite(SecureSession& session, uint8_t* buffer, int keyAddress);

// The answer to a read: status, the 16 bytes of the block, the MAC.
bool CheckReadAnswer(SecureSession& session, const uint8_t* answer, int block);
// The answer to a write or an encrypted write: status, the MAC.
bool CheckWriteAnswer(SecureSession& session, const uint8_t* answer);

}  // namespace tessel

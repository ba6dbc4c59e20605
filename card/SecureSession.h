#pragma once

#include <cstdint>

#include "card/CardResult.h"
#include "link/ZeltaLib.h"

namespace tessel {

// The secure-messaging session of the last First Authenticate; one for the whole program.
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

extern SecureSession Session;
extern int LastKeyAddress;

// Wipes the session's keys, challenges and counters; the next operation authenticates afresh.
void EndSession(SecureSession& session);

// Authenticates to keyAddress with the first slot of KeyMask that the card accepts: Ok() with
// AuthSlot naming the slot; NoCard; KeyRefused with the last refusal when the card refused every
// selected slot; NoKeyTried. A failed exchange ends the attempts: it is no refusal.
CardResult Authenticate(TZeltaLib& link, CardContext& context, int keyAddress);

// One First Authenticate with the given key: Ok() when the session is open; Answered with the
// card's status when it refused; KeyRefused with status kNotProven when its answer did not prove
// the key; else why the exchange failed.
CardResult AuthenticateWithKey(TZeltaLib& link, const uint8_t key[16], int keyAddress);

// Builds a command (operation = command code; returns its length) or checks the card's answer
// to it (operation = code + 0x100; buffer from the status byte on; 0 accepted, -1 refused). The
// answers to Read, Write and encrypted Write must carry the MAC the card computes under Kmac:
// over 0x90, the counter already advanced, TI and, for a read, the block number (2 bytes), the
// block count and the data. Unknown operations give -2.
int SecureCommand(SecureSession& session, int operation, uint8_t* buffer, const uint8_t* key,
                  int number);

}  // namespace tessel

#pragma once

#include <cstdint>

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

// Authenticate's result when KeyMask selects no slot, and WriteKey's when its slot lies outside
// the KeyTable: no key was tried.
constexpr uint8_t kNoKeyTried = 0xFD;

extern SecureSession Session;
extern int LastKeyAddress;

// Wipes the session's keys, challenges and counters; the next operation authenticates afresh.
void EndSession(SecureSession& session);

// Authenticates to keyAddress with the first slot of KeyMask that the card accepts.
// 0: success, AuthSlot names the slot; 6: no card; kNoKeyTried when KeyMask selects no slot;
// else the last attempt's result.
uint8_t Authenticate(TZeltaLib& link, CardContext& context, int keyAddress);

// One First Authenticate with the given key. 0x90 success, 0xFF the card did not prove the
// key, else the card's status or the link's result.
uint8_t AuthenticateWithKey(TZeltaLib& link, const uint8_t key[16], int keyAddress);

// Builds a command (operation = command code; returns its length) or checks the card's answer
// to it (operation = code + 0x100; buffer from the status byte on; 0 accepted, -1 refused).
// Unknown operations give -2.
int SecureCommand(SecureSession& session, int operation, uint8_t* buffer, const uint8_t* key,
                  int number);

}  // namespace tessel

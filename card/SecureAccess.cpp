#include "card/SecureAccess.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "card/Addressing.h"
#include "card/CardPresence.h"
#include "card/SecureSession.h"
#include "link/Wipe.h"

namespace tessel {
namespace {

constexpr uint8_t kCardOk = 0x90;
constexpr size_t kDataOffset = 3;  // code, then the two bytes of the block or key address
constexpr size_t kKeySlots = sizeof(KeyTable::Slot) / sizeof(KeyTable::Slot[0]);

std::string Line(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Builds the command with SecureCommand, sends it and checks the answer; any failure ends the
// session so that the next operation authenticates again.
uint8_t SendSecure(TZeltaLib& link, CardState& card, int operation, uint8_t* command, int number,
                   LogMark mark) {
    const int length = SecureCommand(Session, operation, command, nullptr, number);
    uint8_t answer[kAnswerBufferSize] = {};
    const uint8_t result = ExchangeBlock(link, command, length, answer, sizeof answer, mark);
    const bool accepted = result == kCardOk && SecureCommand(Session, operation + 0x100, answer + 1,
                                                             nullptr, number) == 0;
    if (mark == LogMark::KeyMaterial) Wipe(answer);  // a key read in clear
    if (accepted) return 0;
    card.AuthSlot = 0;
    EndSession(Session);
    return result;
}

uint8_t AuthenticateSector(TZeltaLib& link, CardContext& context, uint8_t sector) {
    const uint8_t result = Authenticate(link, context, SectorKeyB(sector));
    if (result != 0) context.State->AuthSlot = 0;
    return result;
}

}  // namespace

uint8_t ReadBlock(TZeltaLib& link, CardContext& context, uint8_t block, LogMark mark) {
    const uint8_t result = AuthenticateSector(link, context, BlockToSector(block));
    if (result != 0) return result;
    AppendLog(link, Line("ReadData %2.2X", block));
    uint8_t command[32] = {};
    return SendSecure(link, *context.State, 0x33, command, block, mark);
}

uint8_t WriteBlock(TZeltaLib& link, CardContext& context, uint8_t block, LogMark mark) {
    AppendLog(link, Line("WriteData %2.2X", block));
    // Taken now: the authentication's exchanges overwrite TransmitData.
    uint8_t command[32] = {};
    std::memcpy(command + kDataOffset, link.TransmitData + 1, 16);
    uint8_t result = AuthenticateSector(link, context, BlockToSector(block));
    if (result == 0) result = SendSecure(link, *context.State, 0xA3, command, block, mark);
    Wipe(command);
    return result;
}

uint8_t WriteKey(TZeltaLib& link, CardContext& context, uint8_t sector, uint8_t slot,
                 uint8_t keyB) {
    if (slot >= kKeySlots) {
        context.State->AuthSlot = 0;
        return kNoKeyTried;
    }
    uint8_t command[32] = {};
    std::memcpy(command + kDataOffset, context.Keys->Slot[slot], 16);
    AppendLog(link, Line("WriteKey %2.2X: ", slot));
    uint8_t result = AuthenticateSector(link, context, sector);
    if (result == 0) {
        const int target = SectorKeyA(sector) + (keyB != 0 ? 1 : 0);
        result = SendSecure(link, *context.State, 0xA1, command, target, LogMark::Full);
    }
    Wipe(command);
    return result;
}

}  // namespace tessel

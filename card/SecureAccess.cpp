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

constexpr size_t kDataOffset = 3;  // code, then the two bytes of the block or key address
constexpr size_t kKeySlots = sizeof(KeyTable::Slot) / sizeof(KeyTable::Slot[0]);

std::string Line(const char* format, unsigned value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The answer's length up to the end of its MAC: PCB and status, the block for a read, the MAC.
uint32_t AnswerLengthWithMac(int operation) {
    return 2 + (operation == 0x33 ? 16 : 0) + 8;
}

// Builds the command with SecureCommand, sends it and checks the answer and its MAC; any failure
// ends the session so that the next operation authenticates again.
CardResult SendSecure(TZeltaLib& link, CardState& card, int operation, uint8_t* command, int number,
                      LogMark mark) {
    const int length = SecureCommand(Session, operation, command, nullptr, number);
    uint8_t answer[kAnswerBufferSize] = {};
    // A key read in clear leaves the answer buffer, whatever the outcome.
    const WipeOnExit received(mark == LogMark::KeyMaterial ? answer : nullptr, sizeof answer);
    uint32_t answerLength = 0;
    CardResult result =
        ExchangeBlock(link, command, length, answer, sizeof answer, mark, &answerLength);
    if (result.Ok()) {
        if (answerLength >= AnswerLengthWithMac(operation) &&
            SecureCommand(Session, operation + 0x100, answer + 1, nullptr, number) == 0) {
            return result;
        }
        AppendLog(link, "Answer MAC wrong");
        result.Outcome = CardOutcome::AnswerMacWrong;
    }
    card.AuthSlot = 0;
    EndSession(Session);
    return result;
}

CardResult AuthenticateSector(TZeltaLib& link, CardContext& context, uint8_t sector) {
    const CardResult result = Authenticate(link, context, SectorKeyB(sector));
    if (!result.Ok()) context.State->AuthSlot = 0;
    return result;
}

}  // namespace

CardResult ReadBlock(TZeltaLib& link, CardContext& context, uint8_t block, LogMark mark) {
    const CardResult result = AuthenticateSector(link, context, BlockToSector(block));
    if (!result.Ok()) return result;
    AppendLog(link, Line("ReadData %2.2X", block));
    uint8_t command[32] = {};
    return SendSecure(link, *context.State, 0x33, command, block, mark);
}

CardResult WriteBlock(TZeltaLib& link, CardContext& context, uint8_t block, LogMark mark) {
    AppendLog(link, Line("WriteData %2.2X", block));
    // Taken now: the authentication's exchanges overwrite TransmitData.
    uint8_t command[32] = {};
    std::memcpy(command + kDataOffset, link.TransmitData + 1, 16);
    CardResult result = AuthenticateSector(link, context, BlockToSector(block));
    if (result.Ok()) result = SendSecure(link, *context.State, 0xA3, command, block, mark);
    Wipe(command);
    return result;
}

CardResult WriteKey(TZeltaLib& link, CardContext& context, uint8_t sector, uint8_t slot,
                    uint8_t keyB) {
    if (slot >= kKeySlots) {
        context.State->AuthSlot = 0;
        return {CardOutcome::NoKeyTried};
    }
    uint8_t command[32] = {};
    std::memcpy(command + kDataOffset, context.Keys->Slot[slot], 16);
    AppendLog(link, Line("WriteKey %2.2X: ", slot));
    CardResult result = AuthenticateSector(link, context, sector);
    if (result.Ok()) {
        const int target = SectorKeyA(sector) + (keyB != 0 ? 1 : 0);
        result = SendSecure(link, *context.State, 0xA1, command, target, LogMark::Full);
    }
    Wipe(command);
    return result;
}

}  // namespace tessel

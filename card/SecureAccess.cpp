#include "card/SecureAccess.h"

#include <algorithm>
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

// Which command SendSecure sends, and so which answer it checks.
enum class SecureOp { Read, Write, KeyWrite };

// The answer's length up to the end of its MAC: PCB and status, the block for a read, the MAC.
uint32_t AnswerLengthWithMac(SecureOp op) {
    return 2 + (op == SecureOp::Read ? 16 : 0) + 8;
}

size_t BuildCommand(SecureSession& session, SecureOp op, uint8_t* command, int number) {
    switch (op) {
        case SecureOp::Read:
            return BuildRead(session, command, number);
        case SecureOp::Write:
            return BuildWrite(session, command, number);
        case SecureOp::KeyWrite:
            return BuildKeyWrite(session, command, number);
    }
    return 0;
}

bool AnswerAccepted(SecureSession& session, SecureOp op, const uint8_t* answer, int number) {
    return op == SecureOp::Read ? CheckReadAnswer(session, answer, number)
                                : CheckWriteAnswer(session, answer);
}

// Builds the command, sends it and checks the answer and its MAC; any failure ends the session
// so that the next operation authenticates again. The answer is left in answer.
CardResult SendSecure(CardChannel& channel, SecureOp op, uint8_t* command, int number, LogMark mark,
                      uint8_t (&answer)[kAnswerBufferSize]) {
    const size_t length = BuildCommand(channel.Session, op, command, number);
    uint32_t answerLength = 0;
    CardResult result = ExchangeBlock(channel, {command, length}, answer, mark, &answerLength);
    if (result.Ok()) {
        if (answerLength >= AnswerLengthWithMac(op) &&
            AnswerAccepted(channel.Session, op, answer + 1, number)) {
            return result;
        }
        AppendLog(channel.Link, "Answer MAC wrong");
        result.Outcome = CardOutcome::AnswerMacWrong;
    }
    channel.Card.AuthSlot = 0;
    EndSession(channel.Session);
    return result;
}

CardResult AuthenticateSector(CardChannel& channel, uint8_t sector) {
    const CardResult result = Authenticate(channel, SectorKeyB(sector));
    if (!result.Ok()) channel.Card.AuthSlot = 0;
    return result;
}

}  // namespace

BlockRead ReadBlock(CardChannel& channel, uint8_t block, LogMark mark) {
    BlockRead read;
    static_cast<CardResult&>(read) = AuthenticateSector(channel, BlockToSector(block));
    if (!read.Ok()) return read;
    AppendLog(channel.Link, Line("ReadData %2.2X", block));
    uint8_t command[32] = {};
    uint8_t answer[kAnswerBufferSize] = {};
    // A key read in clear leaves the answer buffer, whatever the outcome.
    const WipeOnExit received(answer, sizeof answer);
    static_cast<CardResult&>(read) =
        SendSecure(channel, SecureOp::Read, command, block, mark, answer);
    // PCB and status first, then the block.
    if (read.Ok()) std::copy_n(answer + 2, read.Block.size(), read.Block.begin());
    return read;
}

CardResult WriteBlock(CardChannel& channel, uint8_t block, std::span<const uint8_t, 16> data,
                      LogMark mark) {
    AppendLog(channel.Link, Line("WriteData %2.2X", block));
    uint8_t command[32] = {};
    const WipeOnExit commandWipe(command, sizeof command);
    std::copy(data.begin(), data.end(), command + kDataOffset);
    CardResult result = AuthenticateSector(channel, BlockToSector(block));
    uint8_t answer[kAnswerBufferSize] = {};
    if (result.Ok()) result = SendSecure(channel, SecureOp::Write, command, block, mark, answer);
    return result;
}

CardResult WriteKey(CardChannel& channel, uint8_t sector, uint8_t slot, SectorKey key) {
    if (slot >= kKeySlots) {
        channel.Card.AuthSlot = 0;
        return {CardOutcome::NoKeyTried};
    }
    uint8_t command[32] = {};
    const WipeOnExit commandWipe(command, sizeof command);
    std::memcpy(command + kDataOffset, channel.Keys.Slot[slot], 16);
    AppendLog(channel.Link, Line("WriteKey %2.2X: ", slot));
    CardResult result = AuthenticateSector(channel, sector);
    if (result.Ok()) {
        const int target = SectorKeyA(sector) + (key == SectorKey::B ? 1 : 0);
        uint8_t answer[kAnswerBufferSize] = {};
        result = SendSecure(channel, SecureOp::KeyWrite, command, target, LogMark::Full, answer);
    }
    return result;
}

}  // namespace tessel

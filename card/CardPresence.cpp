#include "card/CardPresence.h"

#include <algorithm>
#include <cstring>

#include "card/SecureSession.h"

namespace tessel {
namespace {

constexpr uint8_t kDetectCommand = 0x45;
constexpr uint8_t kShortDetectCommand = 0x43;
constexpr uint8_t kTransparentCommand = 0x4A;
constexpr uint8_t kReleaseCommand = 0x22;
constexpr uint8_t kExchangeFlag = 0x01;
constexpr int kDetectAttempts = 3;
// ATQA (2), SAK and at least four UID bytes.
constexpr uint32_t kMinDetectReply = 7;
constexpr uint32_t kMaxCommandLength = 249;
constexpr size_t kClearedAnswerBytes = 16;
// Sends of one I-block exchange: the I-block, then R(NAK)s or the I-block again.
constexpr int kBlockAttempts = 4;

// Protocol control bytes without CID and NAD; the low bit is the block number.
constexpr uint8_t kIBlock = 0x02;
constexpr uint8_t kAckBlock = 0xA2;
constexpr uint8_t kNakBlock = 0xB2;

bool IsIBlock(uint8_t pcb) {
    return (pcb & 0xE2) == kIBlock && (pcb & 0x10) == 0;  // not chained
}
bool IsAckBlock(uint8_t pcb) {
    return (pcb & 0xF6) == kAckBlock;
}

CardResult NoCard(LinkResult link) {
    if (link.EndsOperation()) return {CardOutcome::LinkGone, 0, link};
    return {CardOutcome::NoCard, 0, link};
}

CardResult SendRats(TZeltaLib& link, CardContext& context) {
    // RATS with FSDI 7 (128-byte frames for the reader) and CID 0.
    link.TransmitData[0] = kExchangeFlag;
    link.TransmitData[1] = 0xE0;
    link.TransmitData[2] = 0x70;
    link.BlockCounter = 0;
    const LinkResult result = RunCommand(link, kTransparentCommand, 3);
    context.State->AuthSlot = 0;
    if (!result.IsReply()) return NoCard(result);
    return {CardOutcome::Answered, CardResult::kDone, result};
}

}  // namespace

CardResult ActivateCard(TZeltaLib& link, CardContext& context) {
    CardState& card = *context.State;
    if (card.Activation != 0) return {CardOutcome::Answered, CardResult::kDone};
    card = CardState{};

    // Only a data reply detects a card: a bare status leaves nothing of this card to read. A
    // card whose answer to select was lost is detected again, within the same three attempts.
    LinkResult result;
    for (int attempt = 0; attempt < kDetectAttempts; ++attempt) {
        link.TransmitData[0] = 0x00;
        result = RunCommand(link, kDetectCommand, 1);
        if (result.EndsOperation()) return NoCard(result);
        if (!result.IsReply()) continue;
        if (link.ReplyLength < kMinDetectReply) {
            const LinkResult reset = RunCommand(link, kShortDetectCommand, 0);
            return NoCard(reset.EndsOperation() ? reset : result);
        }

        card.Sak = link.ReplyData[2];
        // A reply longer than any UID is cut to the record's ten bytes.
        card.UidLength =
            static_cast<uint8_t>(std::min<uint32_t>(link.ReplyLength - 3, sizeof card.Uid));
        std::memcpy(card.Uid, link.ReplyData + 3, sizeof card.Uid);
        card.AuthSlot = 0;

        const CardResult rats = SendRats(link, context);
        if (rats.EndsOperation()) return rats;
        if (rats.Ok()) {
            card.Activation = 2;
            return rats;
        }
    }
    return NoCard(result);
}

uint8_t ReleaseCard(TZeltaLib& link, CardContext& context) {
    RunCommand(link, kReleaseCommand, 0);
    *context.State = CardState{};
    EndSession(Session);
    return 0;
}

CardResult ExchangeBlock(TZeltaLib& link, const uint8_t* command, uint32_t length, uint8_t* answer,
                         size_t answerSize, LogMark mark, uint32_t* answerLength) {
    if (answerLength) *answerLength = 0;
    std::memset(answer, 0, std::min(answerSize, kClearedAnswerBytes));
    if (length > kMaxCommandLength) return {CardOutcome::NotSent};

    // The I-block is kept apart: every request overwrites the transmit area.
    const uint8_t number = link.BlockCounter & 1;
    uint8_t iBlock[2 + kMaxCommandLength];
    iBlock[0] = kExchangeFlag;
    iBlock[1] = kIBlock | number;
    std::memcpy(iBlock + 2, command, length);
    // The block number advances whatever the outcome.
    ++link.BlockCounter;

    bool sendIBlock = true;
    LinkResult result;
    for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
        if (sendIBlock) {
            std::memcpy(link.TransmitData, iBlock, length + 2);
            result = RunCommand(link, kTransparentCommand, length + 2, mark, Repeat::Never);
        } else {
            link.TransmitData[0] = kExchangeFlag;
            link.TransmitData[1] = kNakBlock | number;
            // The answer asked for again may carry what the I-block's answer carries.
            result = RunCommand(link, kTransparentCommand, 2, mark, Repeat::Never);
        }
        if (result.EndsOperation()) return {CardOutcome::LinkGone, 0, result};
        sendIBlock = false;
        if (!result.IsReply() || link.ReplyLength == 0) continue;

        const uint8_t pcb = link.ReplyData[0];
        if (IsIBlock(pcb) && (pcb & 1) == number) {
            // Without a status byte there is no answer a caller could take for anything.
            if (link.ReplyLength < 2) return {CardOutcome::NoAnswer, 0, result};
            const size_t copied = std::min<size_t>(link.ReplyLength, answerSize);
            std::memcpy(answer, link.ReplyData, copied);
            if (answerLength) *answerLength = link.ReplyLength;
            return {CardOutcome::Answered, link.ReplyData[1], result};
        }
        // The card never got the I-block: only now may it go out again.
        if (IsAckBlock(pcb) && (pcb & 1) != number) sendIBlock = true;
    }
    return {CardOutcome::NoAnswer, 0, result};
}

}  // namespace tessel

#include "card/CardPresence.h"

#include <algorithm>
#include <cstring>

#include "card/SecureSession.h"

namespace tessel {
namespace {

constexpr uint8_t kNoCard = 6;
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

uint8_t SendRats(TZeltaLib& link, CardContext& context) {
    // RATS with FSDI 7 (128-byte frames for the reader) and CID 0.
    link.TransmitData[0] = kExchangeFlag;
    link.TransmitData[1] = 0xE0;
    link.TransmitData[2] = 0x70;
    link.BlockCounter = 0;
    const uint8_t result = ExecuteCommand(link, kTransparentCommand, 3);
    context.State->AuthSlot = 0;
    return result;
}

}  // namespace

uint8_t ActivateCard(TZeltaLib& link, CardContext& context) {
    CardState& card = *context.State;
    if (card.Activation != 0) return 0;
    card = CardState{};

    uint8_t result = 1;
    for (int attempt = 0; attempt < kDetectAttempts && result != 0; ++attempt) {
        link.TransmitData[0] = 0x00;
        result = ExecuteCommand(link, kDetectCommand, 1);
    }
    if (result != 0) return kNoCard;
    if (link.ReplyLength < kMinDetectReply) {
        ExecuteCommand(link, kShortDetectCommand, 0);
        return kNoCard;
    }

    card.Sak = link.ReplyData[2];
    // A reply longer than any UID is cut to the record's ten bytes.
    card.UidLength =
        static_cast<uint8_t>(std::min<uint32_t>(link.ReplyLength - 3, sizeof card.Uid));
    std::memcpy(card.Uid, link.ReplyData + 3, sizeof card.Uid);
    card.AuthSlot = 0;

    if (SendRats(link, context) != 0) return kNoCard;
    card.Activation = 2;
    return 0;
}

uint8_t ReleaseCard(TZeltaLib& link, CardContext& context) {
    ExecuteCommand(link, kReleaseCommand, 0);
    *context.State = CardState{};
    EndSession(Session);
    return 0;
}

uint8_t ExchangeBlock(TZeltaLib& link, const uint8_t* command, uint32_t length, uint8_t* answer,
                      size_t answerSize, LogMark mark) {
    if (length > kMaxCommandLength) return kNoCardStatus;

    // I-block without CID and NAD; the block number advances whatever the outcome.
    link.TransmitData[0] = kExchangeFlag;
    link.TransmitData[1] = (link.BlockCounter & 1) ? 0x03 : 0x02;
    ++link.BlockCounter;
    std::memcpy(link.TransmitData + 2, command, length);

    const uint8_t result = ExecuteCommand(link, kTransparentCommand, length + 2, mark);

    std::memset(answer, 0, std::min(answerSize, kClearedAnswerBytes));
    const size_t replyLength =
        std::min<size_t>(std::min<size_t>(link.ReplyLength, sizeof link.ReplyData), answerSize);
    std::memcpy(answer, link.ReplyData, replyLength);

    if (result != 0) return result;
    // A status of 0 would read as success to every caller; no card sends it.
    if (link.ReplyLength < 2 || link.ReplyData[1] == 0) return kNoCardStatus;
    return link.ReplyData[1];
}

}  // namespace tessel

#include "vreader/VirtualReader.h"

#include <algorithm>

namespace tessel::vreader {

namespace {

constexpr uint8_t kIdentify = 0x00;
constexpr uint8_t kSetLineRate = 0x01;
constexpr uint8_t kEndSession = 0x03;
constexpr uint8_t kHalt = 0x22;
constexpr uint8_t kStatusFrame = 0x2A;
constexpr uint8_t kFieldReset = 0x43;
constexpr uint8_t kDetect = 0x45;
constexpr uint8_t kTransceive = 0x4A;

constexpr uint8_t kRats = 0xE0;
constexpr uint8_t kDeselect = 0xC2;
constexpr uint8_t kMifarePlusLevelSwitch = 0x70;
constexpr uint8_t kMifarePlusWritePerso = 0xA8;
constexpr uint8_t kMifarePlusCommitPerso = 0xAA;

// Product text, the reader type bytes the host checks (21..23) and the version (32..35).
std::vector<uint8_t> IdentificationData() {
    std::vector<uint8_t> data(40, 0);
    const char name[] = "TESSEL VREADER";
    std::copy(name, name + sizeof(name) - 1, data.begin());
    data[21] = 0x1C;
    data[22] = 0x03;
    data[23] = 0x00;
    data[32] = 0x04;
    data[33] = 0x00;
    data[34] = 0x01;
    data[35] = 0x01;
    return data;
}

// Answer to select of the card: TL, T0, TA, TB, TC, then historical bytes.
const std::vector<uint8_t> kAts = {0x0C, 0x75, 0x77, 0x80, 0x02, 0xC1,
                                   0x05, 0x2F, 0x2F, 0x01, 0xBC, 0xD6};

std::optional<uint32_t> RateFromIndex(uint8_t index) {
    switch (index) {
        case 3:
            return 9600;
        case 4:
            return 19200;
        case 5:
            return 38400;
        case 6:
            return 57600;
        case 7:
            return 115200;
        default:
            return std::nullopt;
    }
}

bool IsSecureCommand(uint8_t code) {
    return code == 0x33 || code == 0xA3 || code == 0xA1;
}

bool IsCardCommand(uint8_t command) {
    return command == kDetect || command == kFieldReset || command == kHalt ||
           command == kTransceive;
}

}  // namespace

VirtualReader::VirtualReader() = default;

void VirtualReader::PutCard(std::shared_ptr<MifarePlusCard> card) {
    if (card_) card_->EndSession();
    card_ = std::move(card);
    cardState_ = CardState::Idle;
    if (card_) card_->EndSession();
}

std::shared_ptr<MifarePlusCard> VirtualReader::PutCard(CardMemory memory) {
    auto card = std::make_shared<MifarePlusCard>(std::move(memory));
    PutCard(card);
    return card;
}

void VirtualReader::RemoveCard() {
    PutCard(std::shared_ptr<MifarePlusCard>());
}

void VirtualReader::CardLeaves(const char* why) {
    if (!card_) return;
    if (trace_) trace_->Event(frames_, why);
    RemoveCard();
}

void VirtualReader::ClearFaults() {
    dropFrames_.clear();
    corruptFrames_.clear();
    foreignFrames_.clear();
    repeatFrames_.clear();
    lostAnswerFrames_.clear();
    refusals_.clear();
    statusFrames_.clear();
    macDamage_.clear();
    forgeries_.clear();
    delays_.clear();
    replyDelayMs_ = 0;
    silent_ = false;
    deadFromFrame_ = 0;
    fixedRate_ = false;
    tearAfter_ = 0;
    leaveBeforeCommand_ = leaveAfterCommand_ = leaveBeforeFrame_ = leaveAfterFrame_ = 0;
    persoByNumber_.clear();
    persoByAddress_.clear();
    commitStatus_.reset();
    switchStatus_.reset();
}

void VirtualReader::HostWrote(const uint8_t* data, size_t length) {
    Receive(data, length, hostRate_);
}

void VirtualReader::Receive(const uint8_t* data, size_t length, uint32_t hostBaud) {
    if (hostBaud != lineRate_) {
        // At another rate the bytes arrive as noise that never forms a frame.
        receiver_.Reset();
        return;
    }
    HostFrame frame;
    for (size_t i = 0; i < length; ++i) {
        if (receiver_.Push(data[i], frame)) HandleFrame(frame);
    }
}

bool VirtualReader::HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) {
    while (!output_.empty() && frontSent_ == output_.front().Bytes.size()) {
        output_.pop_front();
        frontSent_ = 0;
    }
    if (output_.empty()) {
        waitedMs = timeoutMs;
        return false;
    }
    Chunk& chunk = output_.front();
    if (chunk.DelayMs > timeoutMs) {
        chunk.DelayMs -= timeoutMs;
        waitedMs = timeoutMs;
        return false;
    }
    waitedMs = chunk.DelayMs;
    chunk.DelayMs = 0;
    byte = chunk.Bytes[frontSent_++];
    return true;
}

bool VirtualReader::TakeChunk(Chunk& chunk) {
    if (output_.empty()) return false;
    chunk = std::move(output_.front());
    chunk.Bytes.erase(chunk.Bytes.begin(), chunk.Bytes.begin() + frontSent_);
    output_.pop_front();
    frontSent_ = 0;
    return true;
}

std::optional<uint32_t> VirtualReader::NextDelay() const {
    if (output_.empty()) return std::nullopt;
    return output_.front().DelayMs;
}

bool VirtualReader::Take(std::vector<uint32_t>& list, uint32_t frame) {
    auto found = std::find(list.begin(), list.end(), frame);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

void VirtualReader::HandleFrame(const HostFrame& frame) {
    const uint32_t number = ++frames_;
    if (trace_) trace_->HostFrame(number, frame);
    if (deadFromFrame_ != 0 && number >= deadFromFrame_) return;
    if (Take(repeatFrames_, number)) {
        Send(frame, Answer{{}, status::kRepeat});
        return;
    }
    if (auto found = statusFrames_.find(number); found != statusFrames_.end()) {
        Send(frame, Answer{{}, found->second});
        return;
    }
    if (number == leaveBeforeFrame_) CardLeaves("card left the field before the frame");
    Answer answer = Execute(frame);
    if (number == leaveAfterFrame_) {
        CardLeaves("card left the field, its answer lost");
        if (frame.Command == kDetect || frame.Command == kTransceive) {
            answer = Answer{{}, status::kNoCard};
        }
    }
    if (Take(lostAnswerFrames_, number) &&
        (frame.Command == kDetect || frame.Command == kTransceive)) {
        if (trace_) trace_->Event(number, "card's answer lost on the air");
        answer = Answer{{}, status::kNoCard};
    }
    Send(frame, answer);
}

VirtualReader::Answer VirtualReader::Execute(const HostFrame& frame) {
    switch (frame.Command) {
        case kIdentify:
            return Answer{IdentificationData(), std::nullopt};
        case kSetLineRate: {
            std::optional<uint32_t> rate;
            if (frame.Data.size() == 2 && frame.Data[0] == 0x02)
                rate = RateFromIndex(frame.Data[1]);
            if (!rate) return Answer{{}, status::kBadParameter};
            if (!fixedRate_) lineRate_ = *rate;
            return Answer{};
        }
        case kEndSession:
            // The host is done: the field goes off and the card forgets its state.
            if (card_) card_->EndSession();
            cardState_ = CardState::Idle;
            return Answer{};
        default:
            if (IsCardCommand(frame.Command)) return ExecuteCardCommand(frame);
            return Answer{{}, status::kUnknownCommand};
    }
}

VirtualReader::Answer VirtualReader::ExecuteCardCommand(const HostFrame& frame) {
    const uint32_t number = ++cardCommands_;
    if (number == leaveBeforeCommand_) CardLeaves("card left the field before the command");
    Answer answer;
    switch (frame.Command) {
        case kDetect:
            answer = Detect();
            break;
        case kTransceive:
            answer = Exchange(frame.Data);
            break;
        default:
            // Halt and field reset: the card drops back to idle; the next detect wakes it.
            if (card_) card_->EndSession();
            cardState_ = CardState::Idle;
            break;
    }
    if (number == leaveAfterCommand_) {
        CardLeaves("card left the field, its answer lost");
        if (frame.Command == kDetect || frame.Command == kTransceive) {
            answer = Answer{{}, status::kNoCard};
        }
    }
    if (tearAfter_ != 0 && number >= tearAfter_) {
        tearAfter_ = 0;
        CardLeaves("card torn away");
    }
    return answer;
}

VirtualReader::Answer VirtualReader::Detect() {
    if (!card_) return Answer{{}, status::kNoCard};
    card_->EndSession();
    cardState_ = CardState::Selected;
    const CardMemory& memory = card_->Memory();
    const auto atqa = Atqa(memory);
    std::vector<uint8_t> data{atqa[0], atqa[1], Sak(memory)};
    data.insert(data.end(), memory.Uid.begin(), memory.Uid.end());
    return Answer{data, std::nullopt};
}

VirtualReader::Answer VirtualReader::Exchange(const std::vector<uint8_t>& data) {
    if (data.size() < 2 || data[0] != 0x01) return Answer{{}, status::kBadParameter};
    if (!card_ || cardState_ == CardState::Idle) return Answer{{}, status::kNoCard};
    if (data[1] == kRats) {
        card_->EndSession();
        cardState_ = CardState::Active;
        cardBlockNumber_ = 1;
        lastCardBlock_.clear();
        return Answer{kAts, std::nullopt};
    }
    if (cardState_ != CardState::Active) return Answer{{}, status::kNoCard};
    return CardBlock(data[1], data.data() + 2, data.size() - 2);
}

// One block to the activated card, without CID and NAD.
VirtualReader::Answer VirtualReader::CardBlock(uint8_t pcb, const uint8_t* command, size_t length) {
    if ((pcb & 0xFE) == 0x02) {
        // An I-block: the card toggles its block number and answers with it.
        cardBlockNumber_ ^= 1;
        std::vector<uint8_t> reply{static_cast<uint8_t>(0x02 | cardBlockNumber_)};
        if (auto forged = forgeries_.find(frames_);
            forged != forgeries_.end() && length > 0 && IsSecureCommand(command[0])) {
            lastCardBlock_ = ForgedAnswer(reply[0], command[0], forged->second);
            return Answer{lastCardBlock_, std::nullopt};
        }
        if (auto refused = refusals_.find(frames_);
            refused != refusals_.end() && length > 0 && IsSecureCommand(command[0])) {
            card_->EndSession();
            reply.push_back(refused->second);
        } else if (auto forced = ForcedCardStatus(command, length)) {
            reply.push_back(*forced);
        } else {
            const auto answer = card_->Process(command, length);
            reply.insert(reply.end(), answer.begin(), answer.end());
        }
        lastCardBlock_ = reply;
        if (auto damage = macDamage_.find(frames_); damage != macDamage_.end() && length > 0 &&
                                                    IsSecureCommand(command[0]) &&
                                                    reply.size() >= 10) {
            constexpr size_t kMacLength = 8;
            switch (damage->second) {
                case MacDamage::Changed:
                    reply.back() ^= 0x01;
                    break;
                case MacDamage::Missing:
                    reply.resize(reply.size() - kMacLength);
                    break;
                case MacDamage::Truncated:
                    reply.resize(reply.size() - 3);
                    break;
            }
        }
        return Answer{reply, std::nullopt};
    }
    if ((pcb & 0xEE) == 0xA2 && length == 0) return RetransmitOrAcknowledge(pcb);
    if (pcb == kDeselect && length == 0) {
        // S(DESELECT): the card confirms and halts; the next detect wakes it.
        card_->EndSession();
        cardState_ = CardState::Idle;
        return Answer{{kDeselect}, std::nullopt};
    }
    return Answer{{}, status::kBadParameter};
}

// R(ACK) or R(NAK) from the reader. With the card's own block number: its last block again.
// R(NAK) with the other number: the card never got the reader's last I-block and says so with
// R(ACK). R(ACK) with the other number asks for the next block of a chain, which this card never
// sends: it stays silent.
VirtualReader::Answer VirtualReader::RetransmitOrAcknowledge(uint8_t pcb) {
    const bool nak = (pcb & 0x10) != 0;
    if ((pcb & 1) == cardBlockNumber_) {
        if (lastCardBlock_.empty()) return Answer{{}, status::kNoCard};
        return Answer{lastCardBlock_, std::nullopt};
    }
    if (nak) return Answer{{static_cast<uint8_t>(0xA2 | cardBlockNumber_)}, std::nullopt};
    return Answer{{}, status::kNoCard};
}

std::vector<uint8_t> VirtualReader::ForgedAnswer(uint8_t pcb, uint8_t code, Forgery forgery) const {
    constexpr uint8_t kRead = 0x33;
    std::vector<uint8_t> answer{pcb, mfp::kOk};
    if (forgery == Forgery::StatusOnly) return answer;
    if (code == kRead) answer.insert(answer.end(), 16, 0x00);
    // Eight bytes that vary with the frame, as a MAC would, but come from no session key.
    for (uint8_t i = 0; i < 8; ++i) answer.push_back(static_cast<uint8_t>(frames_ * 31 + i * 17));
    return answer;
}

std::optional<uint8_t> VirtualReader::ForcedCardStatus(const uint8_t* command, size_t length) {
    if (length == 0) return std::nullopt;
    if (command[0] == kMifarePlusWritePerso) {
        const uint32_t number = ++writePersos_;
        if (auto found = persoByNumber_.find(number); found != persoByNumber_.end()) {
            return found->second;
        }
        if (length >= 3) {
            const uint16_t address = static_cast<uint16_t>(command[1] | command[2] << 8);
            if (auto found = persoByAddress_.find(address); found != persoByAddress_.end()) {
                return found->second;
            }
        }
        return std::nullopt;
    }
    if (command[0] == kMifarePlusCommitPerso) return commitStatus_;
    if (command[0] == kMifarePlusLevelSwitch && length >= 3 && command[1] == 0x03 &&
        command[2] == 0x90) {
        return switchStatus_;
    }
    return std::nullopt;
}

void VirtualReader::Send(const HostFrame& frame, const Answer& answer) {
    const uint32_t number = frames_;
    if (trace_) trace_->Reply(number, frame.Sequence, frame.Command, answer.Data, answer.Status);
    if (silent_ || Take(dropFrames_, number)) return;
    uint32_t delay = replyDelayMs_;
    if (auto found = delays_.find(number); found != delays_.end()) delay += found->second;
    const uint8_t command = answer.Status ? kStatusFrame : frame.Command;
    const uint8_t* data = answer.Status ? &*answer.Status : answer.Data.data();
    const size_t length = answer.Status ? 1 : answer.Data.size();
    if (Take(foreignFrames_, number)) {
        Queue(EncodeFrame(static_cast<uint8_t>(frame.Sequence + 0x80), command, data, length),
              delay);
        delay = 0;
    }
    const uint16_t flip = Take(corruptFrames_, number) ? 0x0101 : 0;
    Queue(EncodeFrame(frame.Sequence, command, data, length, flip), delay);
}

void VirtualReader::Queue(std::vector<uint8_t> bytes, uint32_t delayMs) {
    output_.push_back(Chunk{delayMs, std::move(bytes)});
}

}  // namespace tessel::vreader

#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "vreader/FrameCodec.h"
#include "vreader/MifarePlusCard.h"
#include "vreader/SerialDevice.h"

namespace tessel::vreader {

// Reader status bytes sent in status frames (command 0x2A).
namespace status {
constexpr uint8_t kRepeat = 0x01;
constexpr uint8_t kUnknownCommand = 0x02;
constexpr uint8_t kBadParameter = 0x04;
constexpr uint8_t kNoCard = 0x06;
}  // namespace status

// What the reader writes to a trace: frames in and out, and the card commands inside them.
class ReaderTrace {
  public:
    virtual ~ReaderTrace() = default;
    virtual void HostFrame(uint32_t frameNumber, const vreader::HostFrame& frame) = 0;
    // data is empty for a status frame, whose status is then given.
    virtual void Reply(uint32_t frameNumber, uint8_t sequence, uint8_t command,
                       const std::vector<uint8_t>& data, std::optional<uint8_t> status) = 0;
    virtual void Event(uint32_t frameNumber, const char* what) = 0;
};

// The desktop reader with its field: answers the host's frames, detects, activates and talks to
// the card in the field, and can be told to misbehave. Frames and card commands are counted
// from 1 in the order they arrive, so a test can record how many an operation sends and then
// aim a fault at any one of them.
class VirtualReader : public SerialDevice {
  public:
    VirtualReader();

    // --- Cards -------------------------------------------------------------------------------
    // Puts the card into the field (the previous one leaves); it is idle until detected.
    void PutCard(std::shared_ptr<MifarePlusCard> card);
    std::shared_ptr<MifarePlusCard> PutCard(CardMemory memory);
    void RemoveCard();
    MifarePlusCard* CardInField() const { return card_.get(); }

    // --- Line rate ---------------------------------------------------------------------------
    // The rate the reader talks at; the host's bytes at any other rate are lost.
    void SetLineRate(uint32_t baud) { lineRate_ = baud; }
    uint32_t LineRate() const { return lineRate_; }

    // --- In-process serial port (the host's side) ---------------------------------------------
    void HostSetBaudRate(uint32_t baud) override { hostRate_ = baud; }
    void HostWrote(const uint8_t* data, size_t length) override;
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override;

    // --- Real line (pseudo-terminal) ------------------------------------------------------------
    // Bytes that arrived while the host's line was set to hostBaud.
    void Receive(const uint8_t* data, size_t length, uint32_t hostBaud);
    // Bytes to send, each chunk after its delay counted from when the previous one went out.
    struct Chunk {
        uint32_t DelayMs = 0;
        std::vector<uint8_t> Bytes;
    };
    // Takes the next chunk to send; false when there is none.
    bool TakeChunk(Chunk& chunk);
    // The delay before the next chunk, if there is one.
    std::optional<uint32_t> NextDelay() const;

    // --- Counters ------------------------------------------------------------------------------
    uint32_t FramesReceived() const { return frames_; }
    uint32_t CardCommands() const { return cardCommands_; }
    void ResetCounters() { frames_ = cardCommands_ = writePersos_ = 0; }

    // --- Faults (frame and card command numbers as counted above) -------------------------------
    void DropReplyToFrame(uint32_t frame) { dropFrames_.push_back(frame); }
    void CorruptReplyToFrame(uint32_t frame) { corruptFrames_.push_back(frame); }
    // Sends a good reply with another sequence number before the right one.
    void ForeignSequenceBeforeFrame(uint32_t frame) { foreignFrames_.push_back(frame); }
    // Answers this frame with status 1 (asking for a repeat) without executing it.
    void AnswerRepeatToFrame(uint32_t frame) { repeatFrames_.push_back(frame); }
    // Answers this frame with a status frame and no data, without passing it on to the card.
    void AnswerStatusToFrame(uint32_t frame, uint8_t status) { statusFrames_[frame] = status; }
    void DelayReplyToFrame(uint32_t frame, uint32_t delayMs) { delays_[frame] = delayMs; }
    void SetReplyDelay(uint32_t delayMs) { replyDelayMs_ = delayMs; }
    // Receives and executes, but never answers.
    void SetSilent(bool silent) { silent_ = silent; }
    // The reader stops answering from this frame on (it still executes nothing more).
    void StopAnsweringFromFrame(uint32_t frame) { deadFromFrame_ = frame; }
    // Stays at its line rate whatever the host asks.
    void AnswerOnlyAtLineRate(bool fixed) { fixedRate_ = fixed; }
    // The card leaves the field once this many card commands have been answered.
    void RemoveCardAfterCardCommands(uint32_t count) { tearAfter_ = cardCommands_ + count; }
    // The card leaves the field just before this card command or frame reaches it (not
    // executed), or right after carrying it out (executed, its answer lost).
    void CardLeavesBeforeCardCommand(uint32_t n) { leaveBeforeCommand_ = n; }
    void CardLeavesAfterCardCommand(uint32_t n) { leaveAfterCommand_ = n; }
    void CardLeavesBeforeFrame(uint32_t n) { leaveBeforeFrame_ = n; }
    void CardLeavesAfterFrame(uint32_t n) { leaveAfterFrame_ = n; }
    // The card carries this frame's card command out and stays in the field, but its answer is
    // lost on the air: the reader answers status 0x06 as if the card had been silent.
    void LoseCardAnswerToFrame(uint32_t frame) { lostAnswerFrames_.push_back(frame); }
    // The card refuses the read, write or key write in this frame with the status, without
    // carrying it out, and ends its session as it does for any refused secure command.
    void RefuseSecureCommandInFrame(uint32_t frame, uint8_t cardStatus) {
        refusals_[frame] = cardStatus;
    }
    // The card carries out the read, write or key write in this frame, but its answer's MAC
    // reaches the host spoilt: one bit changed, left off, or cut to five bytes.
    enum class MacDamage { Changed, Missing, Truncated };
    void DamageAnswerMacInFrame(uint32_t frame, MacDamage damage) { macDamage_[frame] = damage; }
    // The reader answers the read, write or key write in this frame itself, as the card's
    // I-block with status 0x90: with a blank block (for a read) and a MAC that no session made,
    // or with the status alone. The command never reaches the card.
    enum class Forgery { WrongMac, StatusOnly };
    void ForgeAnswerInFrame(uint32_t frame, Forgery forgery) { forgeries_[frame] = forgery; }
    // Answers a Mifare Plus command with this status instead of passing it to the card: the
    // n-th Write Perso (from 1), a Write Perso to an address, Commit Perso, the level switch.
    void AnswerWritePersoNumber(uint32_t n, uint8_t cardStatus) { persoByNumber_[n] = cardStatus; }
    void AnswerWritePersoAt(uint16_t address, uint8_t cardStatus) {
        persoByAddress_[address] = cardStatus;
    }
    void AnswerCommitPerso(uint8_t cardStatus) { commitStatus_ = cardStatus; }
    void AnswerLevelSwitch(uint8_t cardStatus) { switchStatus_ = cardStatus; }
    void ClearFaults();

    void SetTrace(ReaderTrace* trace) { trace_ = trace; }

  private:
    enum class CardState { Idle, Selected, Active };

    void HandleFrame(const HostFrame& frame);
    // The answer as data, or a status when the optional data is absent.
    struct Answer {
        std::vector<uint8_t> Data;
        std::optional<uint8_t> Status;
    };
    Answer Execute(const HostFrame& frame);
    Answer ExecuteCardCommand(const HostFrame& frame);
    Answer Detect();
    Answer Exchange(const std::vector<uint8_t>& data);
    Answer CardBlock(uint8_t pcb, const uint8_t* command, size_t length);
    Answer RetransmitOrAcknowledge(uint8_t pcb);
    std::vector<uint8_t> ForgedAnswer(uint8_t pcb, uint8_t code, Forgery forgery) const;
    std::optional<uint8_t> ForcedCardStatus(const uint8_t* command, size_t length);
    void Send(const HostFrame& frame, const Answer& answer);
    void Queue(std::vector<uint8_t> bytes, uint32_t delayMs);
    void CardLeaves(const char* why);
    static bool Take(std::vector<uint32_t>& list, uint32_t frame);

    FrameReceiver receiver_;
    std::deque<Chunk> output_;
    size_t frontSent_ = 0;  // bytes of the first chunk already read by the in-process host
    std::shared_ptr<MifarePlusCard> card_;
    CardState cardState_ = CardState::Idle;
    // ISO/IEC 14443-4 on the card's side: its block number (1 after RATS) and the last block it
    // sent, which it sends again when the reader asks with an R-block of the same number.
    uint8_t cardBlockNumber_ = 1;
    std::vector<uint8_t> lastCardBlock_;
    uint32_t lineRate_ = 115200;
    uint32_t hostRate_ = 115200;
    uint32_t frames_ = 0;
    uint32_t cardCommands_ = 0;
    uint32_t writePersos_ = 0;
    ReaderTrace* trace_ = nullptr;

    std::vector<uint32_t> dropFrames_, corruptFrames_, foreignFrames_, repeatFrames_;
    std::vector<uint32_t> lostAnswerFrames_;
    std::map<uint32_t, uint8_t> refusals_;
    std::map<uint32_t, uint8_t> statusFrames_;
    std::map<uint32_t, MacDamage> macDamage_;
    std::map<uint32_t, Forgery> forgeries_;
    std::map<uint32_t, uint32_t> delays_;
    uint32_t replyDelayMs_ = 0;
    bool silent_ = false;
    uint32_t deadFromFrame_ = 0;
    bool fixedRate_ = false;
    uint32_t tearAfter_ = 0;
    uint32_t leaveBeforeCommand_ = 0, leaveAfterCommand_ = 0;
    uint32_t leaveBeforeFrame_ = 0, leaveAfterFrame_ = 0;
    std::map<uint32_t, uint8_t> persoByNumber_;
    std::map<uint16_t, uint8_t> persoByAddress_;
    std::optional<uint8_t> commitStatus_, switchStatus_;
};

}  // namespace tessel::vreader

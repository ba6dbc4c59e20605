#pragma once

#include <cstdint>

#include "link/LinkResult.h"

namespace tessel {

// What came of one card operation.
enum class CardOutcome : uint8_t {
    Answered,        // the card answered; Status holds its status byte
    NoCard,          // no card could be detected or activated
    NoAnswer,        // no valid answer from the card, also after recovery; Link says why
    AnswerMacWrong,  // the answer did not carry the session's MAC: not the card's word
    KeyRefused,      // every selected key slot was refused by the card
    NoKeyTried,      // the key mask selected no slot, or the slot lies outside the table
    NotSent,         // the command does not fit one I-block
    LinkGone,        // the reader was lost or the program is ending; Link says which
};

struct CardResult {
    CardOutcome Outcome = CardOutcome::NoAnswer;
    uint8_t Status = 0;  // Answered and KeyRefused: the card's status byte (0xFF: key not proven)
    LinkResult Link;     // NoCard, NoAnswer and LinkGone: the link's last result

    static constexpr uint8_t kDone = 0x90;

    // The card carried the command out and said so.
    bool Ok() const { return Outcome == CardOutcome::Answered && Status == kDone; }
    // The card itself said no: a refused command or a refused key.
    bool CardRefused() const {
        return (Outcome == CardOutcome::Answered && Status != kDone) ||
               Outcome == CardOutcome::KeyRefused;
    }
    bool EndsOperation() const { return Outcome == CardOutcome::LinkGone; }
    // No reader was connected, so no card could be asked.
    bool NoReader() const { return Link.Outcome == LinkOutcome::NoReader; }

    // As one byte, the card's status style (0x90 done): the card's status, 6 for no card, the
    // link's failure code, or one of the card layer's own codes below; never 0.
    uint8_t StatusCode() const;
    // As one byte, the result style of the secure operations: 0 done, else StatusCode().
    uint8_t ResultCode() const { return Ok() ? 0 : StatusCode(); }
};

// No usable card status: a reply too short for one, a status of 0, or a command not sent.
inline constexpr uint8_t kNoCardStatus = 0xFE;
// No key was tried: the mask selected no slot, or the slot lies outside the table.
inline constexpr uint8_t kNoKeyTried = 0xFD;
// The card did not prove the key, or its answer did not carry the session's MAC.
inline constexpr uint8_t kNotProven = 0xFF;

inline uint8_t CardResult::StatusCode() const {
    switch (Outcome) {
        case CardOutcome::Answered:
        case CardOutcome::KeyRefused:
            return Status == 0 ? kNoCardStatus : Status;
        case CardOutcome::NoCard:
            return 6;
        case CardOutcome::NoAnswer:
        case CardOutcome::LinkGone:
            return Link.Code() == 0 ? kNoCardStatus : Link.Code();
        case CardOutcome::AnswerMacWrong:
            return kNotProven;
        case CardOutcome::NoKeyTried:
            return kNoKeyTried;
        case CardOutcome::NotSent:
            return kNoCardStatus;
    }
    return kNoCardStatus;
}

}  // namespace tessel

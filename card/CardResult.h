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

// The Status of KeyRefused when the card's answer did not prove the key.
inline constexpr uint8_t kNotProven = 0xFF;

struct CardResult {
    CardOutcome Outcome = CardOutcome::NoAnswer;
    uint8_t Status = 0;  // Answered and KeyRefused: the card's status byte (0xFF: key not proven)
    LinkResult Link{};   // NoCard, NoAnswer and LinkGone: the link's last result
    // A write or key write went out to the card: whatever came back, it may have been carried out.
    bool Sent = false;

    // The Mifare Plus status of a command carried out.
    static constexpr uint8_t kDone = 0x90;

    // The card carried the command out and said so.
    bool Ok() const { return Outcome == CardOutcome::Answered && Status == kDone; }
    // The card itself said no: a refused command or a refused key.
    bool CardRefused() const {
        return (Outcome == CardOutcome::Answered && Status != kDone) ||
               Outcome == CardOutcome::KeyRefused;
    }
    // The command may have changed the card, but the card never said so in its own word: its
    // answer was lost, unproven, or the card or the reader left after it went out.
    bool Unproven() const { return Sent && !Ok() && !CardRefused(); }
    bool EndsOperation() const { return Outcome == CardOutcome::LinkGone; }
    // No reader was connected, so no card could be asked.
    bool NoReader() const { return Link.Outcome == LinkOutcome::NoReader; }
};

}  // namespace tessel

#pragma once

#include <cstdint>

#include "link/LinkResult.h"

namespace tessel {

// What came of one card operation.
enum class CardOutcome : uint8_t {
    Answered,  // the card answered; Status holds its status byte
    // The card's answer did not prove itself: its MAC, or the RndA it returns in authentication,
    // did not check out, or it was too short to carry them. Not the card's word, and no refusal.
    AnswerUnproven,
    NoCard,      // no card could be detected or activated
    NoAnswer,    // no valid answer from the card, also after recovery; Link says why
    KeyRefused,  // the card refused every selected key slot; Status holds its last refusal
    NoKeyTried,  // the key mask selected no slot, or the slot lies outside the table
    NotSent,     // the command does not fit one I-block
    LinkGone,    // the reader was lost or the program is ending; Link says which
};

struct CardResult {
    CardOutcome Outcome = CardOutcome::NoAnswer;
    uint8_t Status = 0;  // Answered and KeyRefused: the card's status byte
    LinkResult Link{};   // NoCard, NoAnswer and LinkGone: the link's last result
    // A write or key write went out to the card: whatever came back, it may have been carried out.
    bool Sent = false;

    // The Mifare Plus statuses the host tells apart.
    static constexpr uint8_t kDone = 0x90;
    static constexpr uint8_t kAuthenticationError = 0x06;
    // No such block or key on this card, as on a 2K card above its 32 sectors.
    static constexpr uint8_t kInvalidAddress = 0x09;
    // The command is not allowed here: at this security level, or with this key.
    static constexpr uint8_t kNotAllowed = 0x0B;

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

// What came of making the card in the field ready for exchanges. The card sends no status to
// an activation, so none is reported.
enum class ActivationOutcome : uint8_t {
    Activated,  // a card was detected and activated for ISO 14443-4, now or before
    NoCard,     // no card could be detected or activated; Link says what the reader last said
    LinkGone,   // the reader was lost or the program is ending; Link says which
};

struct CardActivation {
    ActivationOutcome Outcome = ActivationOutcome::NoCard;
    LinkResult Link{};

    // The card is ready for exchanges.
    bool Ok() const { return Outcome == ActivationOutcome::Activated; }
    bool EndsOperation() const { return Outcome == ActivationOutcome::LinkGone; }
    // No reader was connected, so no card could be looked for.
    bool NoReader() const { return Link.Outcome == LinkOutcome::NoReader; }
};

}  // namespace tessel

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "card/CardChannel.h"
#include "card/CardResult.h"
#include "link/ExecuteCommand.h"

namespace tessel {

// Answer buffers of the card operations.
constexpr size_t kAnswerBufferSize = 90;

// Makes sure a card is detected and activated for ISO 14443-4: Activated, NoCard, or LinkGone
// when the reader is lost or the program is ending.
CardActivation ActivateCard(CardChannel& channel);

// Ends the work with the card, clears the card record and ends the session.
void ReleaseCard(CardChannel& channel);

// Sends the command bytes to the card in one I-block and copies the card's answer (its PCB
// first) into answer; an answer longer than the buffer is cut there. An I-block is sent once: a
// lost or damaged answer is asked for again with R(NAK), and the I-block goes out again only
// when the card says with R(ACK) that it never got it. Answered with the card's status byte
// (answerLength the answer's full length), or why there is no answer.
CardResult ExchangeBlock(CardChannel& channel, std::span<const uint8_t> command,
                         std::span<uint8_t> answer, LogMark mark = LogMark::Full,
                         uint32_t* answerLength = nullptr);

}  // namespace tessel

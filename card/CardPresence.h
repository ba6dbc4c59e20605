#pragma once

#include <cstddef>
#include <cstdint>

#include "link/ZeltaLib.h"

namespace tessel {

// Answer buffers of the card operations.
constexpr size_t kAnswerBufferSize = 90;

// ExchangeBlock's result when no usable card status exists: the reply was shorter than the
// protocol control byte and a status, its status was 0 (which would read as success), or the
// command did not fit one I-block and was not sent.
constexpr uint8_t kNoCardStatus = 0xFE;

// Makes sure a card is detected and activated for ISO 14443-4. 0: activated; 6: no card.
uint8_t ActivateCard(TZeltaLib& link, CardContext& context);

// Ends the work with the card and clears the card record. Always 0.
uint8_t ReleaseCard(TZeltaLib& link, CardContext& context);

// Sends length command bytes to the card in one I-block and copies the reply into answer; a
// reply longer than answerSize is cut there, the status is still returned. Returns the card's
// status byte, the link's failure code, or kNoCardStatus.
uint8_t ExchangeBlock(TZeltaLib& link, const uint8_t* command, uint32_t length, uint8_t* answer,
                      size_t answerSize, LogMark mark = LogMark::Full);

}  // namespace tessel

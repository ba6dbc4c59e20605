#pragma once

#include <cstdint>

#include "card/CardResult.h"

namespace tessel {

// A card result as one byte, so that a table of cases can name what it expects in a column: the
// card's status (0x90 done), 6 for no card, the link's failure code, or one of the codes below;
// never 0. ResultCode gives 0 for done instead.
inline constexpr uint8_t kNoCardStatus = 0xFE;  // no usable status, or a command not sent
inline constexpr uint8_t kNoKeyTried = 0xFD;    // the mask selected no slot

inline uint8_t StatusCode(const CardResult& result) {
    switch (result.Outcome) {
        case CardOutcome::Answered:
        case CardOutcome::KeyRefused:
            return result.Status == 0 ? kNoCardStatus : result.Status;
        case CardOutcome::NoCard:
            return 6;
        case CardOutcome::NoAnswer:
        case CardOutcome::LinkGone:
            // A reader's status other than 0 stands for itself; no reply or no reader is 255.
            if (result.Link.Outcome == LinkOutcome::Status && result.Link.Status != 0)
                return result.Link.Status;
            if (result.Link.Outcome == LinkOutcome::Status || result.Link.IsReply())
                return kNoCardStatus;
            return 255;
        case CardOutcome::AnswerMacWrong:
            return kNotProven;
        case CardOutcome::NoKeyTried:
            return kNoKeyTried;
        case CardOutcome::NotSent:
            return kNoCardStatus;
    }
    return kNoCardStatus;
}

inline uint8_t ResultCode(const CardResult& result) {
    return result.Ok() ? 0 : StatusCode(result);
}

}  // namespace tessel

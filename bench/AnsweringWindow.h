#pragma once

#include <string>

#include "desk/WindowOperator.h"
#include "tests/app/DeskWindow.h"

namespace tessel::bench {

// The operator with every message answered at once, as an operator pressing OK would; any
// message but "OK" counts as a failure.
class AnsweringOperator : public WindowOperator {
  public:
    MessageAnswer ShowMessage(const OperatorText& text, MessageIcon, MessageButtons) override {
        if (text.Id != TextId::Ok) ++Failures;
        return MessageAnswer::Ok;
    }
    int Failures = 0;
};

// The window with that operator.
using AnsweringWindow = test::DeskWindow<AnsweringOperator>;

}  // namespace tessel::bench

#pragma once

#include <string>

#include "app/MainWindow.h"

namespace tessel::bench {

// The window with every message answered at once, as an operator pressing OK would; any message
// but "OK" counts as a failure.
class AnsweringWindow : public MainWindow {
  public:
    using MainWindow::MainWindow;
    MessageAnswer ShowMessage(const std::string& text, MessageIcon, MessageButtons) override {
        if (text != "OK") ++Failures;
        return MessageAnswer::Ok;
    }
    int Failures = 0;
};

}  // namespace tessel::bench

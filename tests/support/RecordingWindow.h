#pragma once

#include <string>
#include <vector>

#include "link/LinkWindow.h"

namespace tessel::test {

// The main window as the link sees it: every status text, log line and port path, in order.
class RecordingWindow : public LinkWindow {
  public:
    std::vector<std::string> StatusTexts;
    std::vector<std::string> LogLines;
    std::vector<std::string> PortPaths;

    void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }
    void AppendLog(const std::string& line) override { LogLines.push_back(line); }
    void SetPortPath(const std::string& path) override { PortPaths.push_back(path); }

    std::string LastStatus() const { return StatusTexts.empty() ? "" : StatusTexts.back(); }
};

}  // namespace tessel::test

#pragma once

#include <string>

namespace tessel {

// What the reader link and the card layer may show in the main window: the first status panel,
// the traffic log and the device path of the open port.
class LinkWindow {
  public:
    virtual ~LinkWindow() = default;

    // Panel 0 of the status bar; shown at once even though the caller keeps the thread busy.
    virtual void SetStatusText(const std::string& text) = 0;

    // One line appended to the traffic log.
    virtual void AppendLog(const std::string& line) = 0;

    // The device of the open port, or empty when no port is open.
    virtual void SetPortPath(const std::string& path) = 0;
};

}  // namespace tessel

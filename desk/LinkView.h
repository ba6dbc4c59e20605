#pragma once

#include <string>
#include <vector>

#include "desk/DeskText.h"

namespace tessel {

// What a window shows of the reader link: the reader panel with its tooltip and the traffic log.
// Every call comes on the window's thread.
class LinkView {
  public:
    virtual ~LinkView() = default;

    // The reader panel's text, as the link says it.
    virtual void ShowReaderStatus(const std::string& text) = 0;
    // The reader panel's tooltip, one line each.
    virtual void ShowReaderDetails(const std::vector<DeskText>& lines) = 0;
    // Lines appended to the traffic log, in order.
    virtual void AppendLogLines(const std::vector<std::string>& lines) = 0;
    // A box over the window: why no port could be used for the reader.
    virtual void ShowPortProblems(const std::string& heading, const std::string& details) = 0;
};

}  // namespace tessel

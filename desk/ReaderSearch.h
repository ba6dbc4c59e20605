#pragma once

#include <functional>
#include <string>

#include "desk/DeskText.h"
#include "desk/LinkViewFeed.h"
#include "link/ReaderLink.h"

namespace tessel {

// The search for the reader at start, and the port problems it met, told once more after the
// first card operation.
class ReaderSearch {
  public:
    explicit ReaderSearch(ReaderLink& link) : link_(link) {}

    // Searches before the window shows and before any operation, so that the search holds the
    // link alone. The start-up report tells the port problems; the reader panel's tooltip keeps
    // them, and the feed's view shows them once more later. On the window's thread; the feed must
    // outlive the search's use.
    void AtStart(LinkViewFeed& feed);
    // The port problems as they stand, said in the window's language; read on the thread that
    // uses the link.
    std::string Problems(const std::function<std::string(const DeskText&)>& say) const;
    // The first call after start shows the problems in a box of the feed's view: their first line
    // as its heading, the rest below. Later calls do nothing. On the window's thread.
    void TellOnce(const std::string& problems);

  private:
    ReaderLink& link_;
    LinkViewFeed* feed_ = nullptr;
    bool told_ = false;
};

}  // namespace tessel

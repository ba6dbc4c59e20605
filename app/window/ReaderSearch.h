#pragma once

#include <string>

#include "link/ReaderLink.h"

class GuiLinkWindow;
class QWidget;

// The search for the reader at start, and the port problems it met, told once more after the
// first card operation.
class ReaderSearch {
  public:
    explicit ReaderSearch(tessel::ReaderLink& link) : link_(link) {}

    // Searches before the window shows and before any operation, so that the search holds the
    // link alone. The start-up report tells the port problems; the reader panel's tooltip keeps
    // them.
    void AtStart(GuiLinkWindow& window);
    // The port problems as they stand; read on the thread that uses the link.
    std::string Problems() const;
    // The first call after start shows the problems in a box over parent; later calls do
    // nothing.
    void TellOnce(QWidget* parent, const std::string& problems);

  private:
    tessel::ReaderLink& link_;
    bool told_ = false;
};

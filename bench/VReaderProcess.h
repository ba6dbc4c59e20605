#pragma once

#include <sys/types.h>

#include <string>

namespace tessel::bench {

// tessel-vreader started beside this program, with its standard input and output on pipes: the
// pseudo-terminal it serves and the cards it puts into the field are driven from here.
class VReaderProcess {
  public:
    // Starts the virtual reader with the card file in the field; false with a reason when it does
    // not come up.
    bool Start(const std::string& firstCard, std::string& error);
    ~VReaderProcess();

    const std::string& SlavePath() const { return slavePath_; }

    // Puts the card of the file into the field and waits until the reader says so.
    bool Put(const std::string& cardFile);

  private:
    bool Send(const std::string& line);
    bool ReadLine(std::string& line);

    pid_t pid_ = -1;
    int toReader_ = -1;
    int fromReader_ = -1;
    std::string slavePath_;
    std::string pending_;
};

// The folder this program was started from.
std::string ProgramDirectory();

}  // namespace tessel::bench

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vreader/CardMemory.h"

namespace tessel::vreader {

// tessel-vreader's command line, with tessel's conventions: --help and --version, "--name value"
// or "--name=value", a one-line error for anything else.
struct ProgramOptions {
    std::vector<std::string> Cards;
    CardSize NewSize = CardSize::FourK;
    int NewUidLength = 7;
    std::string Link;
    uint32_t Baud = 115200;
    std::string Trace;
};

struct ParsedCommandLine {
    enum class Action { Serve, ShowHelp, ShowVersion, Refuse };
    Action What = Action::Serve;
    std::string Text;  // the help, the version line or the one-line error
    ProgramOptions Options;
};

ParsedCommandLine ParseProgramOptions(const std::vector<std::string>& arguments,
                                      const std::string& version);

}  // namespace tessel::vreader

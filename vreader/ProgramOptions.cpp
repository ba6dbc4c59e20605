#include "vreader/ProgramOptions.h"

#include <algorithm>

namespace tessel::vreader {
namespace {

constexpr char kProgram[] = "tessel-vreader";

constexpr char kHelp[] =
    "Usage: tessel-vreader --card FILE [--card FILE ...] [options]\n"
    "A virtual contactless reader with virtual Mifare Plus cards, served on a pseudo-terminal.\n"
    "The first line on standard output is the path of the pseudo-terminal.\n"
    "\n"
    "Options:\n"
    "  --card FILE             A card file; the first card is in the field at start. A file\n"
    "                          that does not exist is created as a factory-fresh card.\n"
    "  --new-size 2k|4k        Memory size of cards created anew (default 4k).\n"
    "  --new-uid-length 4|7    UID length of cards created anew (default 7).\n"
    "  --link PATH             Also make a symbolic link PATH to the pseudo-terminal.\n"
    "  --baud RATE             Answer only at RATE (9600, 19200, 38400, 57600, 115200)\n"
    "                          until the host asks for 115200 (default 115200).\n"
    "  --trace FILE            Write every frame and card command as JSON lines to FILE.\n"
    "  -h, --help              Show this help and exit.\n"
    "  -v, --version           Show the version and exit.\n"
    "\n"
    "Commands on standard input, one a line:\n"
    "  put FILE                The card of FILE enters the field.\n"
    "  remove                  The card leaves the field.\n"
    "  list                    One line per known card; '*' marks the card in the field.\n"
    "  quit                    End the program (as SIGTERM and SIGINT do).\n";

ParsedCommandLine Refused(const std::string& reason) {
    ParsedCommandLine parsed;
    parsed.What = ParsedCommandLine::Action::Refuse;
    parsed.Text = std::string(kProgram) + ": " + reason + " Try '" + kProgram + " --help'.";
    return parsed;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const char* candidate) { return value == candidate; });
}

}  // namespace

ParsedCommandLine ParseProgramOptions(const std::vector<std::string>& arguments,
                                      const std::string& version) {
    ParsedCommandLine parsed;
    ProgramOptions& options = parsed.Options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        if (name == "-h" || name == "--help") {
            parsed.What = ParsedCommandLine::Action::ShowHelp;
            parsed.Text = kHelp;
            return parsed;
        }
        if (name == "-v" || name == "--version") {
            parsed.What = ParsedCommandLine::Action::ShowVersion;
            parsed.Text = std::string(kProgram) + ' ' + version + '\n';
            return parsed;
        }
        if (name.rfind("--", 0) != 0)
            return name.rfind('-', 0) == 0 ? Refused("Unknown option '" + name + "'.")
                                           : Refused("Unexpected argument '" + name + "'.");
        std::string value;
        bool hasValue = false;
        if (const size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        if (!OneOf(name,
                   {"--card", "--new-size", "--new-uid-length", "--link", "--baud", "--trace"}))
            return Refused("Unknown option '" + name + "'.");
        if (!hasValue) {
            if (i + 1 >= arguments.size()) return Refused("Missing value after '" + name + "'.");
            value = arguments[++i];
        }
        if (name == "--card") {
            options.Cards.push_back(value);
        } else if (name == "--new-size") {
            if (!OneOf(value, {"2k", "4k"})) return Refused("--new-size must be 2k or 4k.");
            options.NewSize = value == "2k" ? CardSize::TwoK : CardSize::FourK;
        } else if (name == "--new-uid-length") {
            if (!OneOf(value, {"4", "7"})) return Refused("--new-uid-length must be 4 or 7.");
            options.NewUidLength = value == "4" ? 4 : 7;
        } else if (name == "--link") {
            options.Link = value;
        } else if (name == "--baud") {
            if (!OneOf(value, {"9600", "19200", "38400", "57600", "115200"}))
                return Refused("--baud must be 9600, 19200, 38400, 57600 or 115200.");
            options.Baud = static_cast<uint32_t>(std::stoul(value));
        } else {
            options.Trace = value;
        }
    }
    if (options.Cards.empty()) return Refused("At least one --card FILE is needed.");
    return parsed;
}

}  // namespace tessel::vreader

// tessel-vreader's standard-input commands, one a line. File names of "put" are kept inside a
// scratch folder: "good.json" and "bad.json" are prepared there (a card, and a card file of the
// wrong shape); any other name becomes one of eight new card files. A refused "put" must leave
// the field as it was.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vreader/CardFile.h"
#include "vreader/Deck.h"
#include "vreader/StdinCommands.h"

namespace {

using namespace tessel::vreader;
namespace fs = std::filesystem;

// Made once per process with the two prepared files, removed at its end.
class Scratch {
  public:
    Scratch()
        : path_(fs::temp_directory_path() /
                ("tessel-vreader-stdin-fuzz-" + std::to_string(getpid()))) {
        fs::create_directories(path_);
        std::ofstream(path_ / "good.json")
            << CardToJson(FactoryFreshCard(CardSize::TwoK, {0xA1, 0xB2, 0xC3, 0xD4}));
        std::ofstream(path_ / "bad.json") << R"({"uid":"A1B2C3D4","size":4,"securityLevel":0})";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

const fs::path& ScratchFolder() {
    static const Scratch scratch;
    return scratch.Path();
}

// Splits the line as the program does; a "put" is rewritten to a file in the scratch folder.
std::string InsideScratchFolder(const std::string& line) {
    std::istringstream words(line);
    std::string command, name;
    words >> command;
    std::getline(words >> std::ws, name);
    if (command != "put") return line;
    if (name == "good.json" || name == "bad.json")
        return "put " + (ScratchFolder() / name).string();
    const unsigned pick = name.empty() ? 0 : static_cast<unsigned char>(name[0]) % 8;
    return "put " + (ScratchFolder() / ("new-" + std::to_string(pick) + ".json")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // New cards are small ones: every "put" of a new name writes its file.
    Deck deck(NewCardShape{CardSize::TwoK, 4});
    VirtualReader reader;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    for (std::string line; std::getline(input, line);) {
        std::ostringstream errors;
        const MifarePlusCard* before = reader.CardInField();
        const std::string command = InsideScratchFolder(line);
        const bool goOn = RunCommand(command, deck, reader, out, errors);
        const bool refusedPut = command != line && !errors.str().empty();
        if (refusedPut && reader.CardInField() != before) std::abort();
        if (!goOn) break;
    }
    std::ostringstream errors;
    deck.SaveChanged(errors);
    return 0;
}

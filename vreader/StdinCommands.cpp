#include "vreader/StdinCommands.h"

#include <sstream>

namespace tessel::vreader {

bool RunCommand(const std::string& line, Deck& deck, VirtualReader& reader, std::ostream& out,
                std::ostream& errors) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string argument;
    std::getline(words >> std::ws, argument);
    if (command.empty()) return true;
    if (command == "quit") return false;
    if (command == "put" && !argument.empty()) {
        std::string error;
        auto card = deck.Open(argument, error);
        if (!card) {
            errors << "error: " << error << "; the field keeps its card" << std::endl;
            return true;
        }
        reader.PutCard(card);
        out << "field: " << argument << std::endl;
    } else if (command == "remove") {
        reader.RemoveCard();
        out << "field: empty" << std::endl;
    } else if (command == "list") {
        deck.List(reader.CardInField(), out);
    } else {
        errors << "error: unknown command: " << line << std::endl;
    }
    return true;
}

}  // namespace tessel::vreader

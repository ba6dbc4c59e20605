#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "vreader/CardMemory.h"
#include "vreader/MifarePlusCard.h"

namespace tessel::vreader {

// What a card file that does not exist yet becomes.
struct NewCardShape {
    CardSize Size = CardSize::FourK;
    int UidLength = 7;
};

// The cards the program knows, each with the file it lives in.
class Deck {
  public:
    explicit Deck(NewCardShape shape) : shape_(shape) {}

    // The card of the file: the one already open, the file's card, or a factory-fresh card that
    // is written to a new file. Null with the reason (naming the file) in error.
    std::shared_ptr<MifarePlusCard> Open(const std::string& path, std::string& error);

    // Writes every card changed since it was last written; failures go to errors.
    void SaveChanged(std::ostream& errors);

    // One line per card: "* " for the one in the field, its file, UID, size and level.
    void List(const MifarePlusCard* inField, std::ostream& out) const;

  private:
    struct Entry {
        std::string Path;
        std::shared_ptr<MifarePlusCard> Card;
        uint64_t Saved;
    };
    NewCardShape shape_;
    std::vector<Entry> entries_;
};

}  // namespace tessel::vreader

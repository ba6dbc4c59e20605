#include "vreader/Deck.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include "vreader/CardFile.h"

namespace tessel::vreader {
namespace {

std::vector<uint8_t> RandomUid(int length) {
    std::random_device random;
    std::vector<uint8_t> uid(length);
    for (auto& byte : uid) byte = static_cast<uint8_t>(random() & 0xFF);
    // NXP as manufacturer of a double-size UID; never the cascade tag in front.
    uid[0] = length == 7 ? 0x04 : (uid[0] == 0x88 ? 0x08 : uid[0]);
    return uid;
}

}  // namespace

std::shared_ptr<MifarePlusCard> Deck::Open(const std::string& path, std::string& error) {
    for (auto& entry : entries_) {
        if (entry.Path == path) return entry.Card;
    }
    CardMemory memory;
    std::error_code failure;
    if (!std::filesystem::exists(path, failure)) {
        memory = FactoryFreshCard(shape_.Size, RandomUid(shape_.UidLength));
        if (!SaveCardFile(path, memory, error)) return nullptr;
    } else if (!LoadCardFile(path, memory, error)) {
        return nullptr;
    }
    auto card = std::make_shared<MifarePlusCard>(std::move(memory));
    entries_.push_back({path, card, card->Revision()});
    return card;
}

void Deck::SaveChanged(std::ostream& errors) {
    for (auto& entry : entries_) {
        if (entry.Card->Revision() == entry.Saved) continue;
        std::string error;
        if (SaveCardFile(entry.Path, entry.Card->Memory(), error)) {
            entry.Saved = entry.Card->Revision();
        } else {
            errors << "error: " << error << std::endl;
        }
    }
}

void Deck::List(const MifarePlusCard* inField, std::ostream& out) const {
    for (const auto& entry : entries_) {
        const CardMemory& memory = entry.Card->Memory();
        std::string uid;
        char digits[3];
        for (uint8_t byte : memory.Uid) {
            std::snprintf(digits, sizeof(digits), "%02X", byte);
            uid += digits;
        }
        out << (entry.Card.get() == inField ? "* " : "  ") << entry.Path << " uid=" << uid
            << " size=" << (memory.Size == CardSize::TwoK ? "2k" : "4k")
            << " level=" << memory.SecurityLevel << '\n';
    }
    out << std::flush;
}

}  // namespace tessel::vreader

// tessel-vreader's card files on any text: refused with a reason, or a card that is written
// back and read again unchanged.
#include <cstdlib>
#include <string>

#include "vreader/CardFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel::vreader;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CardMemory card;
    std::string error;
    if (!CardFromJson(text, card, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    CardMemory again;
    if (!CardFromJson(CardToJson(card), again, error) || !(again == card)) std::abort();
    return 0;
}

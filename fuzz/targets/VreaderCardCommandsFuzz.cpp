// The virtual card's parser of Mifare Plus commands: the first byte picks the card's level, then
// commands follow as a length byte and that many bytes each.
#include "vreader/MifarePlusCard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel::vreader;
    if (size == 0) return 0;
    CardMemory memory = FactoryFreshCard(CardSize::FourK, {0x04, 0x11, 0x22, 0x33});
    memory.SecurityLevel = (data[0] % 3 == 2) ? 3 : data[0] % 3;
    AesKey transport;
    transport.fill(0xFF);
    if (memory.SecurityLevel != 0) {
        for (uint16_t a = 0x4000; a < 0x4050; ++a) memory.Keys[a] = transport;
        for (uint16_t a = kCardMasterKey; a <= kLastCardKey; ++a) memory.Keys[a] = transport;
    }
    MifarePlusCard card(std::move(memory));
    size_t at = 1;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        card.Process(data + at + 1, length);
        at += 1 + length;
    }
    return 0;
}

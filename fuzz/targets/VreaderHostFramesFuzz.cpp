// The virtual reader's own parser of host frames and everything behind it: the first byte picks
// the card in the field (factory-fresh or level 3), the rest arrives on the line.
#include <memory>

#include "vreader/VirtualReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel::vreader;
    if (size == 0) return 0;
    VirtualReader reader;
    CardMemory card = FactoryFreshCard(data[0] & 1 ? CardSize::TwoK : CardSize::FourK,
                                       {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    if (data[0] & 2) {
        card.SecurityLevel = 3;
        AesKey transport;
        transport.fill(0xFF);
        for (uint16_t a = 0x4000; a < 0x4050; ++a) card.Keys[a] = transport;
    }
    reader.PutCard(std::move(card));
    reader.HostWrote(data + 1, size - 1);
    uint8_t byte = 0;
    uint32_t waited = 0;
    while (reader.HostRead(byte, 100'000, waited)) {
    }
    return 0;
}

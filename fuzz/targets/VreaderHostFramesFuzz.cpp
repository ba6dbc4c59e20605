// The virtual reader's own parser of host frames and everything behind it: the first byte picks
// the card in the field (factory-fresh or level 3), the rest arrives on the line.
#include <memory>
#include <vector>

#include "tests/support/CardBuilders.h"
#include "vreader/VirtualReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessel::vreader;
    if (size == 0) return 0;
    VirtualReader reader;
    const CardSize cardSize = data[0] & 1 ? CardSize::TwoK : CardSize::FourK;
    const std::vector<uint8_t> uid{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    AesKey transport;
    transport.fill(0xFF);
    reader.PutCard(data[0] & 2 ? tessel::test::Level3Card(transport, uid, cardSize)
                               : FactoryFreshCard(cardSize, uid));
    reader.HostWrote(data + 1, size - 1);
    uint8_t byte = 0;
    uint32_t waited = 0;
    while (reader.HostRead(byte, 100'000, waited)) {
    }
    return 0;
}

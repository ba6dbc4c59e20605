#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/CardChannel.h"
#include "link/ReaderLink.h"
#include "tests/support/CardBuilders.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/RecordingWindow.h"
#include "vreader/CardMemory.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

// A reader link wired to the in-process virtual reader on COM1, with a manual clock (no real
// waiting), a recording window and the card channel over the link. Construct it as a member or
// base of a test fixture; each one starts like a fresh program. The reader's fault knobs and
// counters are on Reader.
class VirtualReaderFixture {
  public:
    using CardMemory = vreader::CardMemory;
    using CardSize = vreader::CardSize;
    using AesKey = vreader::AesKey;

    ManualClock Clock;
    MemoryPortProvider Ports{Clock};
    vreader::VirtualReader Reader;
    RecordingWindow Window;
    ReaderLink Link{&Ports, &Clock};
    CardChannel Channel{Link};

    VirtualReaderFixture() {
        Ports.Attach(1, Reader);
        SetLinkWindow(Link, &Window);
    }

    // A factory-fresh card: level 0, no keys, transport trailers.
    static CardMemory FreshMemory(CardSize size = CardSize::FourK, int uidLength = 7) {
        return vreader::FactoryFreshCard(size, TestUid(uidLength));
    }

    // A card in level 3 whose every sector key and card-level key is key.
    static CardMemory Level3Memory(const AesKey& key, CardSize size = CardSize::FourK,
                                   int uidLength = 7) {
        CardMemory memory = Level3Card(key, TestUid(uidLength), size);
        SetCardLevelKeys(memory, key);
        return memory;
    }

    static AesKey KeyFromBytes(const uint8_t bytes[16]) {
        AesKey key;
        std::copy(bytes, bytes + 16, key.begin());
        return key;
    }

    // Puts a card into the field (the one there before leaves) and returns it for inspection.
    std::shared_ptr<vreader::MifarePlusCard> PutCard(CardMemory memory) {
        return Reader.PutCard(std::move(memory));
    }
    std::shared_ptr<vreader::MifarePlusCard> PutFreshCard(CardSize size = CardSize::FourK,
                                                          int uidLength = 7) {
        return PutCard(FreshMemory(size, uidLength));
    }
    std::shared_ptr<vreader::MifarePlusCard> PutLevel3Card(const AesKey& key,
                                                           CardSize size = CardSize::FourK,
                                                           int uidLength = 7) {
        return PutCard(Level3Memory(key, size, uidLength));
    }
    void RemoveCard() { Reader.RemoveCard(); }

    // The memory of the card in the field; the card must be there.
    const CardMemory& CardInField() const { return Reader.CardInField()->Memory(); }
};

}  // namespace tessel::test

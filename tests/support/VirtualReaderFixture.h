#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "card/CardChannel.h"
#include "link/LinkWindow.h"
#include "link/ReaderLink.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "vreader/CardMemory.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

// The main window as the link sees it: records every status text and log line.
class RecordingLinkWindow : public LinkWindow {
  public:
    std::vector<std::string> StatusTexts;
    std::vector<std::string> LogLines;
    std::string PortPath;

    void SetStatusText(const std::string& text) override { StatusTexts.push_back(text); }
    void AppendLog(const std::string& line) override { LogLines.push_back(line); }
    void SetPortPath(const std::string& path) override { PortPath = path; }

    std::string LastStatus() const { return StatusTexts.empty() ? "" : StatusTexts.back(); }
};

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
    RecordingLinkWindow Window;
    ReaderLink Link{&Ports, &Clock};
    CardChannel Channel{Link};

    VirtualReaderFixture() {
        Ports.Attach(1, Reader);
        Link.Window = &Window;
    }

    // A UID of 4, 7 or 10 bytes, the same every time for one length.
    static std::vector<uint8_t> TestUid(int length) {
        std::vector<uint8_t> uid(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) uid[i] = static_cast<uint8_t>(0x11 * (i + 1));
        if (length > 4) uid[0] = 0x04;
        return uid;
    }

    // A factory-fresh card: level 0, no keys, transport trailers.
    static CardMemory FreshMemory(CardSize size = CardSize::FourK, int uidLength = 7) {
        return vreader::FactoryFreshCard(size, TestUid(uidLength));
    }

    // A card in level 3 whose every sector key and card-level key is key.
    static CardMemory Level3Memory(const AesKey& key, CardSize size = CardSize::FourK,
                                   int uidLength = 7) {
        CardMemory memory = FreshMemory(size, uidLength);
        memory.SecurityLevel = 3;
        for (int address = 0; address < 2 * vreader::SectorCount(size); ++address) {
            memory.Keys[static_cast<uint16_t>(vreader::kFirstSectorKey + address)] = key;
        }
        for (uint16_t address = vreader::kCardMasterKey; address <= vreader::kLastCardKey;
             ++address) {
            memory.Keys[address] = key;
        }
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

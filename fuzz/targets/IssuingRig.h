#pragma once

// The workstation of the issuing targets: the link to the in-process virtual reader on COM1,
// the scripted operator with the form's start values, and the fuzz input read byte by byte.
#include <memory>

#include "station/KnownKeys.h"
#include "tests/support/WorkstationRig.h"
#include "vreader/VirtualReader.h"

namespace tessel::fuzz {

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return next_ == size_; }
    uint8_t Next() { return Empty() ? 0 : data_[next_++]; }
    void Fill(vreader::Block& block) {
        for (auto& b : block) b = Next();
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
};

// No closing command at the end: the input is spent by then.
struct IssuingRig : test::WorkstationRig {
    ~IssuingRig() { Link.PortHandle.reset(); }
};

// A level-3 4K card with one key for both keys of every sector.
inline vreader::CardMemory LevelThreeCard(const AesKey& key) {
    vreader::CardMemory card = vreader::FactoryFreshCard(
        vreader::CardSize::FourK, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    card.SecurityLevel = 3;
    for (uint16_t address = 0x4000; address < 0x4050; ++address) card.Keys[address] = key;
    return card;
}

inline void SetSectorKeys(vreader::CardMemory& card, int sector, const AesKey& key) {
    card.Keys[static_cast<uint16_t>(0x4000 + 2 * sector)] = key;
    card.Keys[static_cast<uint16_t>(0x4001 + 2 * sector)] = key;
}

}  // namespace tessel::fuzz

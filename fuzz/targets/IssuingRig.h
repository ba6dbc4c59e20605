#pragma once

// The workstation of the issuing targets: the link to the in-process virtual reader on COM1,
// the scripted operator with the form's start values, and the fuzz input read byte by byte.
#include <memory>

#include "fuzz/targets/FuzzInput.h"
#include "link/LinkState.h"
#include "station/KnownKeys.h"
#include "tests/support/CardBuilders.h"
#include "tests/support/WorkstationRig.h"
#include "vreader/VirtualReader.h"

namespace tessel::fuzz {

// No closing command at the end: the input is spent by then.
struct IssuingRig : test::WorkstationRig {
    ~IssuingRig() { StateOf(Link).PortHandle.reset(); }
};

// A level-3 4K card with one key for both keys of every sector.
inline vreader::CardMemory LevelThreeCard(const AesKey& key) {
    return test::Level3Card(key, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
}

}  // namespace tessel::fuzz

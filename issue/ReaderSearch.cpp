#include "issue/ReaderSearch.h"

namespace tessel {

namespace {
constexpr uint8_t kIdentifyReader = 0x00;
}  // namespace

bool FindReader(TZeltaLib& link) {
    return RunCommand(link, kIdentifyReader, 0).IsReply();
}

}  // namespace tessel

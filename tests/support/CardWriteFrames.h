#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "issue/CardRecording.h"
#include "vreader/CardMemory.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

// The frames, counted as the reader counts them, that carry one of the given Mifare Plus
// commands to the card inside an I-block (0xA3: block write, 0xA1: key write).
class CardWriteFrames : public vreader::ReaderTrace {
  public:
    explicit CardWriteFrames(std::vector<uint8_t> commands) : commands_(std::move(commands)) {}

    std::vector<uint32_t> Frames;

    void HostFrame(uint32_t frameNumber, const vreader::HostFrame& frame) override {
        constexpr uint8_t kTransceive = 0x4A;
        const auto& data = frame.Data;
        if (frame.Command != kTransceive || data.size() < 3 || (data[1] & 0xFE) != 0x02) return;
        for (uint8_t command : commands_) {
            if (data[2] == command) Frames.push_back(frameNumber);
        }
    }
    void Reply(uint32_t, uint8_t, uint8_t, const std::vector<uint8_t>&,
               std::optional<uint8_t>) override {}
    void Event(uint32_t, const char*) override {}

  private:
    std::vector<uint8_t> commands_;
};

// A virtual card's UID as the register keeps it.
inline std::string RegisterUid(const vreader::CardMemory& card) {
    CardState state;
    state.UidLength = static_cast<uint8_t>(std::min(card.Uid.size(), sizeof state.Uid));
    std::copy_n(card.Uid.begin(), state.UidLength, state.Uid);
    return CardUidText(state);
}

}  // namespace tessel::test

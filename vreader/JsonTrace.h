#pragma once

#include <ostream>

#include "vreader/VirtualReader.h"

namespace tessel::vreader {

// Writes every frame and card command as one JSON object per line. Payloads that may carry key
// material (Write Perso, key writes, block data, authentication cryptograms) are shown by
// address and length only.
class JsonTrace : public ReaderTrace {
  public:
    explicit JsonTrace(std::ostream& out) : out_(out) {}

    void HostFrame(uint32_t frameNumber, const vreader::HostFrame& frame) override;
    void Reply(uint32_t frameNumber, uint8_t sequence, uint8_t command,
               const std::vector<uint8_t>& data, std::optional<uint8_t> status) override;
    void Event(uint32_t frameNumber, const char* what) override;

  private:
    std::ostream& out_;
    uint8_t lastCardCommand_ = 0;
};

}  // namespace tessel::vreader

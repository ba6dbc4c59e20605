#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::fuzz {

// The fuzz input read byte by byte; once it is spent every further byte reads as zero.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return next_ == size_; }
    uint8_t Next() { return Empty() ? 0 : data_[next_++]; }
    template <typename Bytes>
    void Fill(Bytes& bytes) {
        for (auto& b : bytes) b = Next();
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
};

}  // namespace tessel::fuzz

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Wipe.h"
#include "vreader/SerialDevice.h"

// What the functions an operation called left on the stack below the caller once they returned:
// buffers a function did not wipe stay there until a later call overwrites them. The region is
// cleared before the operation, and the virtual reader's own frames (the card's keys and
// sessions, which are no concern of the host) are cleared each time it has answered, so that
// what is found there after the operation is the host's.

#if defined(__GNUC__) || defined(__clang__)
#define TESSEL_RAW_STACK __attribute__((noinline, no_sanitize_address))
#else
#define TESSEL_RAW_STACK
#endif

namespace tessel::test {

// Deeper than any operation goes, sanitizer frames included.
inline constexpr size_t kOperationStackDepth = 256 * 1024;
// What the virtual reader's frames take below its caller.
inline constexpr size_t kReaderStackDepth = 64 * 1024;

// Zeros the given depth of stack below the caller.
template <size_t Depth>
TESSEL_RAW_STACK void ClearStackBelow() {
    uint8_t area[Depth];
    Wipe(area, sizeof area);
}

// Copies the stack below the caller, down to the operation's depth less this function's own
// frame, into out (kOperationStackDepth bytes), word by word: the sanitizers' own memcpy would
// take memory outside any frame for an error.
TESSEL_RAW_STACK inline void CopyStackBelow(uint8_t* out) {
    volatile uint64_t mark = 0;
    constexpr size_t kWords = (kOperationStackDepth - 4096) / 8;
    const auto top = reinterpret_cast<uintptr_t>(&mark) & ~uintptr_t{7};
    const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(top) - kWords;
    auto* copy = reinterpret_cast<uint64_t*>(out);
    for (size_t i = 0; i < kWords; ++i) copy[i] = words[i];
}

// A byte pattern looked for in memory.
struct StackNeedle {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// The virtual reader with its frames cleared from the stack each time it has taken the host's
// bytes.
class ReaderOnClearedStack : public SerialDevice {
  public:
    explicit ReaderOnClearedStack(SerialDevice& reader) : reader_(reader) {}

    void HostSetBaudRate(uint32_t baud) override { reader_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        reader_.HostWrote(data, length);
        ClearStackBelow<kReaderStackDepth>();
    }
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override {
        return reader_.HostRead(byte, timeoutMs, waitedMs);
    }

  private:
    SerialDevice& reader_;
};

}  // namespace tessel::test

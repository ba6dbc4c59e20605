/*
 * Connects the link's port interface to in-process devices, with time kept by a manual clock. The
 * provider looks up a port number and wraps its device in a new port, so reopening reaches the
 * same device object.
 */
#include "tests/support/MemoryPort.h"

namespace tessel::test {

namespace {
constexpr uint32_t kReadTimeoutMs = 100;
}

MemoryPort::MemoryPort(SerialDevice& device, ManualClock& clock, std::string path)
    : device_(device), clock_(clock), path_(std::move(path)) {}

bool MemoryPort::SetBaudRate(uint32_t baud) {
    device_.HostSetBaudRate(baud);
    return true;
}

int MemoryPort::ReadByte(uint8_t& byte) {
    uint32_t waited = 0;
    const bool got = device_.HostRead(byte, kReadTimeoutMs, waited);
    // A byte that came after 3 ms advances the clock by 3; no byte costs the full 100, whatever
    // the device put in waited.
    clock_.Advance(got ? waited : kReadTimeoutMs);
    return got ? 1 : 0;
}

bool MemoryPort::Write(const uint8_t* data, size_t length) {
    device_.HostWrote(data, length);
    return true;
}

OpenResult MemoryPortProvider::Open(uint32_t portNumber) {
    OpenResult result;
    result.Device = "mem:COM" + std::to_string(portNumber);
    auto found = devices_.find(portNumber);
    // An unknown number returns with Device named but no Port.
    if (found == devices_.end()) {
        result.Failure = OpenFailure::NoDevice;
        result.Reason = "no such port";
        return result;
    }
    result.Port = std::make_unique<MemoryPort>(*found->second, clock_, result.Device);
    return result;
}

}  // namespace tessel::test

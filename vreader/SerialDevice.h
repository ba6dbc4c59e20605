#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel {

// The far end of an in-memory serial port: a device (the virtual reader) that sees what the host
// writes and hands back its answer byte by byte.
class SerialDevice {
  public:
    virtual ~SerialDevice() = default;

    // The host changed the line rate.
    virtual void HostSetBaudRate(uint32_t baud) = 0;

    // The host wrote these bytes.
    virtual void HostWrote(const uint8_t* data, size_t length) = 0;

    // The host waits up to timeoutMs for the next byte. True with the byte, and in waitedMs how
    // long after the call it came; false when none came, waitedMs then being timeoutMs.
    virtual bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) = 0;
};

}  // namespace tessel

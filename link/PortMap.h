#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tessel {

// Turns a port number COMn into a device path on systems without COM names.
class PortMap {
  public:
    // COMn=/dev/... entries as the settings file gives them.
    explicit PortMap(std::map<uint32_t, std::string> entries) : entries_(std::move(entries)) {}

    // The serial devices found in devDir: ttyUSB*, then ttyACM*, then ttyS*, each in numeric
    // order, numbered from COM1.
    static PortMap FromDevices(const std::string& devDir);

    // The device of COMn, or empty when there is none.
    std::string DevicePath(uint32_t portNumber) const;

    const std::map<uint32_t, std::string>& Entries() const { return entries_; }

  private:
    std::map<uint32_t, std::string> entries_;
};

// The serial device names in devDir in the order above (names only, no directory).
std::vector<std::string> SerialDeviceNames(const std::string& devDir);

}  // namespace tessel

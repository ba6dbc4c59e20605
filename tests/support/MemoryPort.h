#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "link/SerialPort.h"
#include "tests/support/ManualClock.h"
#include "vreader/SerialDevice.h"

namespace tessel::test {

// A serial port whose far end is an in-process device. Waiting for a byte advances the manual
// clock instead of blocking, so tests run without real time passing.
class MemoryPort : public SerialPort {
  public:
    MemoryPort(SerialDevice& device, ManualClock& clock, std::string path);

    bool SetBaudRate(uint32_t baud) override;
    int ReadByte(uint8_t& byte) override;
    bool Write(const uint8_t* data, size_t length) override;
    const std::string& DevicePath() const override { return path_; }

  private:
    SerialDevice& device_;
    ManualClock& clock_;
    std::string path_;
};

// COMn numbers mapped to in-process devices; every other number does not exist.
class MemoryPortProvider : public PortProvider {
  public:
    explicit MemoryPortProvider(ManualClock& clock) : clock_(clock) {}

    void Attach(uint32_t portNumber, SerialDevice& device) { devices_[portNumber] = &device; }
    void Detach(uint32_t portNumber) { devices_.erase(portNumber); }

    OpenResult Open(uint32_t portNumber) override;

  private:
    ManualClock& clock_;
    std::map<uint32_t, SerialDevice*> devices_;
};

}  // namespace tessel::test

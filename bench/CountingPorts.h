#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "link/SerialPort.h"

namespace tessel::bench {

// What went over the line: request frames written and bytes in both directions, as they are on
// the wire (escaped).
struct LineTraffic {
    uint64_t Frames = 0;
    uint64_t BytesSent = 0;
    uint64_t BytesReceived = 0;
};

// A port that counts what passes through it and otherwise leaves it alone.
class CountingPort : public SerialPort {
  public:
    CountingPort(std::unique_ptr<SerialPort> port, LineTraffic& traffic)
        : port_(std::move(port)), traffic_(traffic) {}

    bool SetBaudRate(uint32_t baud) override { return port_->SetBaudRate(baud); }
    int ReadByte(uint8_t& byte) override {
        const int result = port_->ReadByte(byte);
        if (result == 1) ++traffic_.BytesReceived;
        return result;
    }
    // The link writes each request frame in one call.
    bool Write(const uint8_t* data, size_t length) override {
        ++traffic_.Frames;
        traffic_.BytesSent += length;
        return port_->Write(data, length);
    }
    const std::string& DevicePath() const override { return port_->DevicePath(); }

  private:
    std::unique_ptr<SerialPort> port_;
    LineTraffic& traffic_;
};

// Hands out the ports of another provider wrapped in counting ports.
class CountingPortProvider : public PortProvider {
  public:
    explicit CountingPortProvider(PortProvider& ports) : ports_(ports) {}

    OpenResult Open(uint32_t portNumber) override {
        OpenResult opened = ports_.Open(portNumber);
        if (opened.Port)
            opened.Port = std::make_unique<CountingPort>(std::move(opened.Port), Traffic);
        return opened;
    }
    void SearchStarting() override { ports_.SearchStarting(); }

    LineTraffic Traffic;

  private:
    PortProvider& ports_;
};

}  // namespace tessel::bench

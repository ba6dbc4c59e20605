/*
 * Records the host's requests on their way to a device, which still gets the raw bytes unchanged,
 * whether or not they decode to a frame.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "link/FrameCodec.h"
#include "vreader/SerialDevice.h"

namespace tessel::test {

// One request as the reader received it.
struct Request {
    uint8_t Command;
    std::vector<uint8_t> Data;
};

// Passes everything to another device and keeps the host's requests, decoded.
class RecordingDevice : public SerialDevice {
  public:
    explicit RecordingDevice(SerialDevice& inner) : inner_(inner) {}
    std::vector<Request> Requests;

    void HostSetBaudRate(uint32_t baud) override { inner_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        // One write may hold part of a frame or several; receiver_ keeps an unfinished one for the
        // next call.
        for (size_t i = 0; i < length; ++i) {
            if (!receiver_.Push(data[i])) continue;
            const uint8_t* bytes = receiver_.Bytes();
            // Byte 0 is the sequence and the last two bytes are not data: a Count() of 9 leaves 5
            // data bytes.
            Requests.push_back({bytes[1], {bytes + 2, bytes + receiver_.Count() - 2}});
        }
        inner_.HostWrote(data, length);
    }
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override {
        return inner_.HostRead(byte, timeoutMs, waitedMs);
    }

  private:
    SerialDevice& inner_;
    FrameReceiver receiver_;
};

}  // namespace tessel::test

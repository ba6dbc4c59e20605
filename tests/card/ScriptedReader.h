#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "card/CardChannel.h"
#include "link/ExecuteCommand.h"
#include "link/FrameCodec.h"
#include "link/LinkWindow.h"
#include "link/ReaderLink.h"
#include "link/SerialDevice.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/QueuedAnswerDevice.h"

namespace tessel::test {

// One request as the reader received it.
struct Request {
    uint8_t Command;
    std::vector<uint8_t> Data;
};

// What the reader answers: a data reply, or a status frame when Status is set.
struct Reply {
    std::vector<uint8_t> Data;
    int Status = -1;
};

// A reader that decodes the host's frames, keeps them, and answers card commands from a script.
// It identifies itself to the search; an unscripted card command gets status 6 (no card).
class ScriptedReader : public QueuedAnswerDevice {
  public:
    std::vector<Request> Requests;
    std::deque<Reply> Script;

    void HostSetBaudRate(uint32_t) override {}

    void HostWrote(const uint8_t* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            if (!receiver_.Push(data[i])) continue;
            const uint8_t* bytes = receiver_.Bytes();
            Request request{bytes[1], {bytes + 2, bytes + receiver_.Count() - 2}};
            Answer(bytes[0], request);
            if (request.Command != 0x00) Requests.push_back(std::move(request));
        }
    }

  private:
    void Answer(uint8_t sequence, const Request& request) {
        Reply reply;
        if (request.Command == 0x00) {
            reply.Data.assign(40, 0);
            reply.Data[21] = 0x1C;
            reply.Data[22] = 0x03;
            reply.Data[32] = 0x01;
        } else if (!Script.empty()) {
            reply = Script.front();
            Script.pop_front();
        } else {
            reply.Status = 0x06;
        }
        uint8_t frame[kFrameBufferSize];
        size_t length;
        if (reply.Status >= 0) {
            const uint8_t status = static_cast<uint8_t>(reply.Status);
            length = BuildFrame(sequence, kStatusCommand, &status, 1, frame);
        } else {
            length = BuildFrame(sequence, request.Command, reply.Data.data(),
                                static_cast<uint32_t>(reply.Data.size()), frame);
        }
        QueueAnswer(frame, length);
    }

    FrameReceiver receiver_;
};

// Passes everything to another device and keeps the host's requests, decoded.
class RecordingDevice : public SerialDevice {
  public:
    explicit RecordingDevice(SerialDevice& inner) : inner_(inner) {}
    std::vector<Request> Requests;

    void HostSetBaudRate(uint32_t baud) override { inner_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        for (size_t i = 0; i < length; ++i) {
            if (!receiver_.Push(data[i])) continue;
            const uint8_t* bytes = receiver_.Bytes();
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

class RecordingWindow : public LinkWindow {
  public:
    std::vector<std::string> Log;
    void SetStatusText(const std::string&) override {}
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    void SetPortPath(const std::string&) override {}
};

// A link to the scripted reader on COM1, already connected, with nothing recorded yet, and the
// card channel over it.
struct ScriptedLink {
    ManualClock Clock;
    MemoryPortProvider Ports{Clock};
    ScriptedReader Reader;
    RecordingWindow Window;
    ReaderLink Link{&Ports, &Clock};
    CardChannel Channel{Link};

    ScriptedLink() {
        Ports.Attach(1, Reader);
        Link.Window = &Window;
        ExecuteCommand(Link, 0x00, {});
        Reader.Requests.clear();
        Window.Log.clear();
    }
};

}  // namespace tessel::test

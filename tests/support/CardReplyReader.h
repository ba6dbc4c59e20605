#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "link/FrameCodec.h"
#include "tests/support/HostRequests.h"
#include "tests/support/QueuedAnswerDevice.h"

namespace tessel::test {

// What the reader answers: a data reply, or a status frame when Status is set.
struct Reply {
    std::vector<uint8_t> Data;
    int Status = -1;
};

// A reader for the card layer's tests: it decodes the host's frames with the link's own codec,
// keeps them, and answers card commands from a script of whole replies. It identifies itself to
// the search; an unscripted card command gets status 6 (no card).
class CardReplyReader : public QueuedAnswerDevice {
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

}  // namespace tessel::test

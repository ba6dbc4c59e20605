#include "link/ExchangeFrame.h"

#include <cstring>

#include "link/FrameCodec.h"
#include "link/Wipe.h"

// Results of one exchange:
//   0        a good data reply (ReplyData/ReplyLength hold it) or a status frame with status 0
//   2..254   the status byte of a good status frame
//   255      write or read failed, silence, time budget spent, a reply with a foreign command,
//            a second status 1, status 255, or a request longer than 251 bytes
// Status 1 asks for the identical request once more and is never returned.

namespace tessel {

uint8_t FrameSequence = 0;

namespace {

constexpr uint32_t kPauseBeforeFrameMs = 20;
constexpr uint32_t kIdleBudgetMsPerUnit = 10;
constexpr uint32_t kFrameBudgetMsPerUnit = 40;
constexpr uint8_t kFailure = 255;
constexpr uint8_t kRepeatRequest = 1;

}  // namespace

uint8_t ExchangeFrameFrom(TZeltaLib& link, uint8_t command, const uint8_t* data,
                          uint32_t dataLength, uint8_t timeoutUnits, bool* dataReply) {
    if (dataReply) *dataReply = false;
    if (!link.PortHandle || dataLength > kMaxRequestData) return kFailure;
    SerialPort& port = *link.PortHandle;
    Clock& clock = *link.Time;

    clock.SleepMs(kPauseBeforeFrameMs);
    ++FrameSequence;
    uint8_t request[kFrameBufferSize];
    const WipeOnExit requestWipe(request, sizeof request);  // any frame may carry a key
    const size_t requestLength = BuildFrame(FrameSequence, command, data, dataLength, request);
    if (!port.Write(request, requestLength)) return kFailure;

    FrameReceiver receiver;
    const WipeOnExit receiverWipe(&receiver, sizeof receiver);
    bool repeated = false;
    uint32_t start = clock.NowMs();
    for (;;) {
        uint8_t value = 0;
        if (port.ReadByte(value) != 1) return kFailure;
        if (receiver.Push(value)) {
            const uint8_t* frame = receiver.Bytes();
            const size_t count = receiver.Count();
            if (frame[0] == FrameSequence) {
                if (frame[1] == kStatusCommand && count == 5) {
                    const uint8_t status = frame[2];
                    if (status != kRepeatRequest) return status;
                    if (repeated) return kFailure;
                    repeated = true;
                    if (!port.Write(request, requestLength)) return kFailure;
                    receiver.Reset();
                    start = clock.NowMs();
                    continue;
                }
                if (frame[1] != command) return kFailure;
                link.ReplyLength = static_cast<uint32_t>(count - 4);
                std::memcpy(link.ReplyData, frame + 2, count - 4);
                if (dataReply) *dataReply = true;
                return 0;
            }
        }
        // A program asked to end does not wait out a reply that keeps it busy.
        if (StopRequested()) return kFailure;
        const uint32_t elapsed = clock.NowMs() - start;
        const uint32_t perUnit = receiver.CurrentState() == FrameReceiver::State::Idle
                                     ? kIdleBudgetMsPerUnit
                                     : kFrameBudgetMsPerUnit;
        if (elapsed >= perUnit * timeoutUnits) return kFailure;
    }
}

uint8_t ExchangeFrame(TZeltaLib& link, uint8_t command, uint32_t dataLength, uint8_t timeoutUnits) {
    return ExchangeFrameFrom(link, command, link.TransmitData, dataLength, timeoutUnits);
}

}  // namespace tessel

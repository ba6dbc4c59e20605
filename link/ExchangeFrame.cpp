/*
 * Sends one request to the reader and blocks until a matching answer, a failure or the end of the
 * time budget. Received bytes pass one by one through a FrameReceiver, and a complete frame with
 * the request's sequence number decides the result. Reply data is left in the link's LinkState,
 * where the next reply overwrites it, so a caller has to use it before exchanging again.
 */
#include "link/ExchangeFrame.h"

#include <algorithm>
#include <cstring>

#include "base/Wipe.h"
#include "link/FrameCodec.h"
#include "link/LinkState.h"

namespace tessel {

namespace {

constexpr uint32_t kPauseBeforeFrameMs = 20;
constexpr uint32_t kIdleBudgetMsPerUnit = 10;
constexpr uint32_t kFrameBudgetMsPerUnit = 40;
constexpr uint8_t kFailureStatus = 255;
constexpr uint8_t kRepeatRequest = 1;
constexpr FrameResult kFailed{FrameOutcome::Failed};

}  // namespace

FrameResult ExchangeFrame(ReaderLink& link, uint8_t command, std::span<const uint8_t> data,
                          uint8_t timeoutUnits) {
    LinkState& state = StateOf(link);
    // The size check comes before BuildFrame because the request buffer has a fixed size.
    if (!state.PortHandle || data.size() > kMaxRequestData) return kFailed;
    SerialPort& port = *state.PortHandle;
    Clock& clock = *state.Time;

    clock.SleepMs(kPauseBeforeFrameMs);
    // A new number for each exchange keeps a late answer to the previous request from being taken
    // for this one.
    ++state.FrameSequence;
    uint8_t request[kFrameBufferSize];
    const WipeOnExit requestWipe(request, sizeof request);  // any frame may carry a key
    const size_t requestLength = BuildFrame(state.FrameSequence, command, data.data(),
                                            static_cast<uint32_t>(data.size()), request);
    if (!port.Write(request, requestLength)) return kFailed;

    FrameReceiver receiver;
    const WipeOnExit receiverWipe(&receiver, sizeof receiver);
    bool repeated = false;
    uint32_t start = clock.NowMs();
    for (;;) {
        uint8_t value = 0;
        if (port.ReadByte(value) != 1) return kFailed;
        if (receiver.Push(value)) {
            const uint8_t* frame = receiver.Bytes();
            const size_t count = receiver.Count();
            // A frame with another number is passed over, and waiting goes on without restarting
            // the clock.
            if (frame[0] == state.FrameSequence) {
                if (frame[1] == kStatusCommand && count == 5) {
                    const uint8_t status = frame[2];
                    if (status == kFailureStatus) return kFailed;
                    if (status != kRepeatRequest) return {FrameOutcome::Status, status};
                    // Only one repeat is granted, so a request goes out at most twice.
                    if (repeated) return kFailed;
                    repeated = true;
                    // The same bytes go out again, sequence number included, so the match above
                    // still holds.
                    if (!port.Write(request, requestLength)) return kFailed;
                    receiver.Reset();
                    start = clock.NowMs();
                    continue;
                }
                if (frame[1] != command) return kFailed;
                // The receiver never holds more than a reply's data fits; cut all the same.
                const size_t length = std::min(count - 4, sizeof state.LastReply);
                // Sequence number, command and two check bytes are not data: a 9-byte frame leaves
                // 5.
                state.LastReplyLength = static_cast<uint32_t>(length);
                std::memcpy(state.LastReply, frame + 2, length);
                return {FrameOutcome::Reply};
            }
        }
        // A program asked to end does not wait out a reply that keeps it busy.
        if (link.Stopping()) return kFailed;
        // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const uint32_t elapsed = clock.NowMs() - start;
        const uint32_t perUnit = receiver.CurrentState() == FrameReceiver::State::Idle
                                     ? kIdleBudgetMsPerUnit
                                     : kFrameBudgetMsPerUnit;
        // With 5 units the limit is 50 ms while the receiver is idle and 200 ms inside a frame,
        // both counted from the last send.
        if (elapsed >= perUnit * timeoutUnits) return kFailed;
    }
}

}  // namespace tessel

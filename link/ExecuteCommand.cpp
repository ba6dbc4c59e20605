#include "link/ExecuteCommand.h"

#include <cstdio>
#include <iterator>
#include <set>
#include <string>

#include "base/Wipe.h"
#include "link/ExchangeFrame.h"
#include "link/FrameCodec.h"
#include "link/LinkState.h"
#include "link/ReaderCommands.h"

namespace tessel {

namespace {

constexpr uint8_t kSearchTimeoutUnits = 10;
constexpr uint8_t kCommandTimeoutUnits = 50;
constexpr uint8_t kFailure = 255;
constexpr uint8_t kLastReaderStatus = 240;
constexpr uint32_t kNoMorePorts = 256;
constexpr int kAttemptsPerCall = 4;
constexpr int32_t kFailedCallsBeforeLost = 4;
constexpr uint32_t kIdentificationLength = 40;
constexpr uint32_t kFastRate = 115200;
constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600};
constexpr uint8_t kSwitchToFastRate[] = {0x02, 0x07};
// A reader that still answers only at a lower rate after this many requests to switch to 115200
// is given up, and the search moves on to the next port.
constexpr int kSwitchRequestsPerPort = 2;

// What happens to one call's search: the wrap back to COM1 and the devices already reported.
struct SearchState {
    bool Wrapped = false;
    std::set<std::string> Reported;
};

std::string Hex(const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string LogLine(const char* direction, uint8_t code, const uint8_t* bytes, uint32_t count,
                    LogMark mark) {
    std::string line = direction + Hex("%2.2X", code) + ": ";
    if (mark == LogMark::KeyMaterial) return line;
    for (uint32_t i = 0; i < count; ++i) line += Hex("%2.2X", bytes[i]) + " ";
    return line;
}

void ClosePort(ReaderLink& link) {
    LinkState& state = StateOf(link);
    state.PortHandle.reset();
    if (state.Window) state.Window->SetPortPath("");
}

// Only a data reply counts: a status 0 leaves an older identification in LastReply.
bool Identified(ReaderLink& link) {
    LinkState& state = StateOf(link);
    return ExchangeFrame(link, kIdentifyCommand, {}, kSearchTimeoutUnits).Outcome ==
               FrameOutcome::Reply &&
           state.LastReplyLength == kIdentificationLength && state.LastReply[21] == 0x1C &&
           state.LastReply[22] == 0x03 && state.LastReply[23] == 0x00;
}

// Tries the rates on the open port; true when the reader answers at 115200.
bool FindReaderOnPort(ReaderLink& link) {
    LinkState& state = StateOf(link);
    int switchRequests = 0;
    size_t rate = 0;
    while (rate < std::size(kRates)) {
        if (!state.PortHandle->SetBaudRate(kRates[rate]) || !Identified(link)) {
            ++rate;
            continue;
        }
        for (int i = 0; i < 4; ++i) state.ReaderVersion[i] = state.LastReply[35 - i];
        ExchangeFrame(link, kReleaseCardCommand, {}, kSearchTimeoutUnits);
        if (kRates[rate] == kFastRate) return true;
        if (switchRequests == kSwitchRequestsPerPort) return false;
        ++switchRequests;
        ExchangeFrame(link, kSwitchRateCommand, kSwitchToFastRate, kSearchTimeoutUnits);
        rate = 0;
    }
    return false;
}

void ReportOpenFailure(ReaderLink& link, OpenResult& opened, SearchState& search) {
    LinkState& state = StateOf(link);
    if (opened.Failure == OpenFailure::NoDevice) return;
    // A search that starts past COM1 and wraps may try a port twice.
    for (const OpenResult& refused : state.RefusedPorts)
        if (refused.Device == opened.Device) return;
    if (search.Reported.insert(opened.Device).second)
        AppendLog(link, "Cannot open " + opened.Device + ": " + opened.Reason);
    state.RefusedPorts.push_back(std::move(opened));
}

// Searches the ports from PortNumber on; true with the port open and the reader identified.
bool SearchReader(ReaderLink& link, SearchState& search) {
    LinkState& state = StateOf(link);
    state.Ports->SearchStarting();
    state.RefusedPorts.clear();
    for (;;) {
        if (link.Stopping()) return false;
        SetStatusText(link, "Search reader at COM" + std::to_string(state.PortNumber));
        OpenResult opened = state.Ports->Open(state.PortNumber);
        if (!opened.Port) {
            ReportOpenFailure(link, opened, search);
            if (!search.Wrapped) {
                search.Wrapped = true;
                state.PortNumber = 0;
            }
        } else {
            state.PortHandle = std::move(opened.Port);
            if (state.Window) state.Window->SetPortPath(state.PortHandle->DevicePath());
            if (FindReaderOnPort(link)) {
                char text[64];
                std::snprintf(text, sizeof text, "Reader %2.2x.%2.2x.%2.2x.%2.2x at COM%u",
                              state.ReaderVersion[0], state.ReaderVersion[1],
                              state.ReaderVersion[2], state.ReaderVersion[3],
                              static_cast<unsigned>(state.PortNumber));
                SetStatusText(link, text);
                return true;
            }
            ClosePort(link);
        }
        if (++state.PortNumber >= kNoMorePorts) {
            state.PortNumber = kNoMorePorts;
            SetStatusText(link, "No reader");
            return false;
        }
    }
}

// Statuses above 240 are failures of the reader, retried like a frame without a reply.
bool Failed(const FrameResult& frame) {
    return frame.Outcome == FrameOutcome::Failed ||
           (frame.Outcome == FrameOutcome::Status && frame.Status > kLastReaderStatus);
}

// The code of the traffic log's RX line: 00 for a data reply, the status, FF for no reply.
uint8_t LoggedCode(const FrameResult& frame) {
    if (frame.Outcome == FrameOutcome::Reply) return 0;
    if (frame.Outcome == FrameOutcome::Status) return frame.Status;
    return kFailure;
}

uint8_t MapReaderStatus(uint8_t result) {
    if (result == 0x55) return 0x00;
    if (result == 0x07) return 0x06;
    return result;
}

}  // namespace

LinkReply RunCommand(ReaderLink& link, uint8_t command, std::span<const uint8_t> data, LogMark mark,
                     Repeat repeat) {
    LinkState& state = StateOf(link);
    if (link.Stopping()) return LinkResult{LinkOutcome::Stopped};
    if (state.ReaderLostInOperation) return LinkResult{LinkOutcome::LostReader};
    // More than one frame can carry is refused before anything reaches the port or the log.
    if (data.size() > kMaxRequestData) return LinkResult{LinkOutcome::NoReply};
    const auto dataLength = static_cast<uint32_t>(data.size());
    SearchState search;
    const int attemptsAllowed = repeat == Repeat::Allowed ? kAttemptsPerCall : 1;
    int attempts = 0;
    for (;;) {
        if (!state.PortHandle && !SearchReader(link, search)) {
            if (link.Stopping()) return LinkResult{LinkOutcome::Stopped};
            // A search that started because the reader was lost ends the operation.
            if (attempts == 0) return LinkResult{LinkOutcome::NoReader};
            state.ReaderLostInOperation = true;
            return LinkResult{LinkOutcome::LostReader};
        }
        AppendLog(link, LogLine("TX ", command, data.data(), dataLength, mark));
        FrameResult frame;
        do {
            if (link.Stopping()) return LinkResult{LinkOutcome::Stopped};
            frame = ExchangeFrame(link, command, data, kCommandTimeoutUnits);
            ++attempts;
        } while (Failed(frame) && attempts < attemptsAllowed);
        const bool dataReply = frame.Outcome == FrameOutcome::Reply;
        if (dataReply) state.LastReplyHeldKey = mark == LogMark::KeyMaterial;

        uint8_t result = LoggedCode(frame);
        bool lost = false;
        if (Failed(frame)) {
            if (state.FailedCommands >= kFailedCallsBeforeLost) {
                search.Wrapped = false;
                ClosePort(link);
                state.FailedCommands = 0;
                SetStatusText(link, "Lost reader");
                // A request the card may have carried out is not sent to a reader found again.
                if (repeat == Repeat::Allowed) continue;
                lost = true;
            } else {
                ++state.FailedCommands;
            }
        } else {
            state.FailedCommands = 0;
            result = MapReaderStatus(result);
        }
        // Without a new reply the old one is listed again, unless a key was in it.
        const LogMark replyMark = state.LastReplyHeldKey ? LogMark::KeyMaterial : mark;
        AppendLog(link, LogLine("RX ", result, state.LastReply, state.LastReplyLength, replyMark));
        if (lost) {
            state.ReaderLostInOperation = true;
            return LinkResult{LinkOutcome::LostReader};
        }
        if (dataReply) {
            // The caller has the key now; the link keeps no copy of its own.
            const WipeOnExit held(mark == LogMark::KeyMaterial ? state.LastReply : nullptr,
                                  sizeof state.LastReply);
            return LinkReply{{LinkOutcome::Reply}, {state.LastReply, state.LastReplyLength}};
        }
        if (frame.Outcome == FrameOutcome::Failed) return LinkResult{LinkOutcome::NoReply};
        return LinkResult{LinkOutcome::Status, result};
    }
}

bool FindReader(ReaderLink& link) {
    return RunCommand(link, kIdentifyCommand, {}).IsReply();
}

}  // namespace tessel

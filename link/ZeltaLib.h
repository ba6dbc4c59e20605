#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/CardRecords.h"
#include "link/Clock.h"
#include "link/LinkResult.h"
#include "link/LinkWindow.h"
#include "link/SerialPort.h"

namespace tessel {

// How a command appears in the traffic log. Commands that carry a key in clear are logged
// with their code and result only.
enum class LogMark { Full, KeyMaterial };

// The one reader-link object: the port, the reader search, the last reply and the card records.
struct TZeltaLib {
    explicit TZeltaLib(PortProvider* ports = nullptr, Clock* clock = nullptr);
    ~TZeltaLib();
    TZeltaLib(const TZeltaLib&) = delete;
    TZeltaLib& operator=(const TZeltaLib&) = delete;

    KeyTable KeySlots{};
    CardState Card{};
    CardContext Context;
    std::unique_ptr<SerialPort> PortHandle;  // null when no port is open
    LinkWindow* Window = nullptr;
    uint32_t PortNumber = 1;
    uint8_t ReaderVersion[4]{};
    uint8_t ReplyData[512]{};
    uint8_t TransmitData[512]{};
    uint32_t ReplyLength = 0;
    uint8_t BlockCounter = 0;
    // The ports the last search could not open (numbers without a device left out), so that the
    // operator can be told why no reader was found.
    std::vector<OpenResult> RefusedPorts;
    // The reader was lost in the running operation: nothing more is sent until the next one.
    bool ReaderLostInOperation = false;
    // The operator cancelled the running operation: nothing more is sent until the next one.
    std::atomic<bool> OperationCancelled{false};

    // Where ports come from and what time it is; set before the first command.
    PortProvider* Ports;
    Clock* Time;
};

// Program-wide link counters.
extern uint8_t FrameSequence;
extern int32_t FailedCommands;

// One request frame and its reply (see ExchangeFrame.cpp for the results).
uint8_t ExchangeFrame(TZeltaLib& link, uint8_t command, uint32_t dataLength, uint8_t timeoutUnits);

// Runs one reader command: searches for the reader when no port is open, logs, retries (unless
// repeat is Never) and maps the result.
LinkResult RunCommand(TZeltaLib& link, uint8_t command, uint32_t dataLength,
                      LogMark mark = LogMark::Full, Repeat repeat = Repeat::Allowed);

// RunCommand as one byte: 0 success, 6 no card, 255 no reader or no valid reply.
uint8_t ExecuteCommand(TZeltaLib& link, uint8_t command, uint32_t dataLength,
                       LogMark mark = LogMark::Full);

// An operation on the card starts: a reader lost in the one before may be searched for again.
void BeginOperation(TZeltaLib& link);

// The program is ending: from now on every command returns Stopped without sending anything.
// Safe to call from a signal handler.
void RequestStop();
bool StopRequested();

// Ends the running operation at its next frame: until the next BeginOperation every command
// returns Stopped without sending anything. Safe to call from any thread.
void CancelOperation(TZeltaLib& link);

// Panel 0 of the status bar; dropped while no window is set.
void SetStatusText(TZeltaLib& link, const std::string& text);

// A line of the traffic log; dropped while no window is set.
void AppendLog(TZeltaLib& link, const std::string& line);

}  // namespace tessel

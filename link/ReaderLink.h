#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/Clock.h"
#include "link/LinkResult.h"
#include "link/LinkWindow.h"
#include "link/SerialPort.h"

namespace tessel {

// What a link holds of its reader: the open port, the search, the frame sequence and the
// failure count, the last reply, and where ports, time and the window come from.
struct LinkState {
    std::unique_ptr<SerialPort> PortHandle;  // null when no port is open
    LinkWindow* Window = nullptr;
    uint32_t PortNumber = 1;
    uint8_t ReaderVersion[4]{};
    // Sequence number of the last request frame; the next one is sent with it plus one.
    uint8_t FrameSequence = 0;
    // Commands without a valid reply since the last good one; the reader is lost after four.
    int32_t FailedCommands = 0;
    // The ports the last search could not open (numbers without a device left out), so that the
    // operator can be told why no reader was found.
    std::vector<OpenResult> RefusedPorts;
    // The reader was lost in the running operation: nothing more is sent until the next one.
    bool ReaderLostInOperation = false;

    // Where ports come from and what time it is; set before the first command.
    PortProvider* Ports = nullptr;
    Clock* Time = nullptr;

    // The last data reply the reader sent, also one found by the search. The traffic log lists
    // it again for a command that got none; HeldKey says it may be a key read in clear and is
    // not to be shown.
    uint8_t LastReply[kMaxReplyData]{};
    uint32_t LastReplyLength = 0;
    bool LastReplyHeldKey = false;
};

// The link to one reader. It carries frames and knows nothing of the card behind the reader.
// Every link is on its own, so several may live in one program. Its state changes only through
// the calls below and in link/; the link's own files reach it with StateOf (link/LinkState.h).
class ReaderLink {
  public:
    explicit ReaderLink(PortProvider* ports = nullptr, Clock* clock = nullptr);
    ~ReaderLink();
    ReaderLink(const ReaderLink&) = delete;
    ReaderLink& operator=(const ReaderLink&) = delete;

    // The program is ending: from now on every command returns Stopped without sending. Safe to
    // call from a signal handler and from any thread.
    void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }
    // The running operation is to end: every command returns Stopped without sending until the
    // next BeginOperation. Safe from any thread.
    void CancelOperation() { cancelled_.store(true, std::memory_order_relaxed); }
    // Either of the two has been asked for: nothing more is sent in this operation.
    bool Stopping() const {
        return stopRequested_.load(std::memory_order_relaxed) ||
               cancelled_.load(std::memory_order_relaxed);
    }

  private:
    friend struct LinkStateAccess;
    friend void BeginOperation(ReaderLink& link);

    LinkState state_;
    // The system's ports, when the link was given no provider of its own.
    std::unique_ptr<PortProvider> systemPorts_;

    // Lock-free, so that a signal handler may set them.
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> cancelled_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// An operation on the card starts: a reader lost in the one before may be searched for again,
// and a cancelled operation's stop is lifted (a requested program end is not).
void BeginOperation(ReaderLink& link);

// The reader was lost in the running operation: nothing more is sent until the next one.
bool ReaderLostInOperation(const ReaderLink& link);

// The window that shows the link's status text, traffic log and port; none drops them.
void SetLinkWindow(ReaderLink& link, LinkWindow* window);
// The window leaves the link, unless another has taken its place.
void DetachLinkWindow(ReaderLink& link, const LinkWindow* window);

// Where the link opens ports from now on; set before the first command.
void UsePorts(ReaderLink& link, PortProvider& ports);

// Panel 0 of the status bar; dropped while no window is set.
void SetStatusText(ReaderLink& link, const std::string& text);

// A line of the traffic log; dropped while no window is set.
void AppendLog(ReaderLink& link, const std::string& line);

}  // namespace tessel

#include "link/ZeltaLib.h"

#include <atomic>

#include "link/ExchangeFrame.h"
#include "link/Wipe.h"

namespace tessel {

int32_t FailedCommands = 0;

namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr uint8_t kCloseCommand = 0x03;
constexpr uint8_t kSearchTimeoutUnits = 10;
}  // namespace

TZeltaLib::TZeltaLib(PortProvider* ports, Clock* clock)
    : Context{&KeySlots, &Card},
      Ports(ports ? ports : &SystemPorts()),
      Time(clock ? clock : &SystemClock()) {}

// The window is not told about the closed port here: at program end it is already gone.
TZeltaLib::~TZeltaLib() {
    if (PortHandle) {
        ExchangeFrameFrom(*this, kCloseCommand, nullptr, 0, kSearchTimeoutUnits);
        PortHandle.reset();
    }
    Wipe(KeySlots);
    Wipe(TransmitData);
    Wipe(ReplyData);
}

void RequestStop() {
    stopRequested.store(true, std::memory_order_relaxed);
}

bool StopRequested() {
    return stopRequested.load(std::memory_order_relaxed);
}

void CancelOperation(TZeltaLib& link) {
    link.OperationCancelled.store(true, std::memory_order_relaxed);
}

void SetStatusText(TZeltaLib& link, const std::string& text) {
    if (link.Window) link.Window->SetStatusText(text);
}

void AppendLog(TZeltaLib& link, const std::string& line) {
    if (link.Window) link.Window->AppendLog(line);
}

}  // namespace tessel

#include "link/ReaderLink.h"

#include "base/Wipe.h"
#include "link/ExchangeFrame.h"
#include "link/ReaderCommands.h"

namespace tessel {

namespace {
constexpr uint8_t kSearchTimeoutUnits = 10;
}  // namespace

ReaderLink::ReaderLink(PortProvider* ports, Clock* clock)
    : Ports(ports), Time(clock ? clock : &SystemClock()) {
    if (!Ports) {
        systemPorts_ = MakeSystemPorts();
        Ports = systemPorts_.get();
    }
}

// The window is not told about the closed port here: at program end it is already gone.
ReaderLink::~ReaderLink() {
    if (PortHandle) {
        ExchangeFrame(*this, kCloseCommand, {}, kSearchTimeoutUnits);
        PortHandle.reset();
    }
    Wipe(LastReply);
}

void BeginOperation(ReaderLink& link) {
    link.ReaderLostInOperation = false;
    link.cancelled_.store(false, std::memory_order_relaxed);
}

void SetStatusText(ReaderLink& link, const std::string& text) {
    if (link.Window) link.Window->SetStatusText(text);
}

void AppendLog(ReaderLink& link, const std::string& line) {
    if (link.Window) link.Window->AppendLog(line);
}

}  // namespace tessel

#include "link/ReaderLink.h"

#include "base/Wipe.h"
#include "link/ExchangeFrame.h"
#include "link/LinkState.h"
#include "link/ReaderCommands.h"

namespace tessel {

namespace {
constexpr uint8_t kSearchTimeoutUnits = 10;
}  // namespace

ReaderLink::ReaderLink(PortProvider* ports, Clock* clock) {
    state_.Ports = ports;
    state_.Time = clock ? clock : &SystemClock();
    if (!state_.Ports) {
        systemPorts_ = MakeSystemPorts();
        state_.Ports = systemPorts_.get();
    }
}

// The window is not told about the closed port here: at program end it is already gone.
ReaderLink::~ReaderLink() {
    if (state_.PortHandle) {
        ExchangeFrame(*this, kCloseCommand, {}, kSearchTimeoutUnits);
        state_.PortHandle.reset();
    }
    Wipe(state_.LastReply);
}

void BeginOperation(ReaderLink& link) {
    StateOf(link).ReaderLostInOperation = false;
    link.cancelled_.store(false, std::memory_order_relaxed);
}

bool ReaderLostInOperation(const ReaderLink& link) {
    return StateOf(link).ReaderLostInOperation;
}

void SetLinkWindow(ReaderLink& link, LinkWindow* window) {
    StateOf(link).Window = window;
}

void DetachLinkWindow(ReaderLink& link, const LinkWindow* window) {
    if (StateOf(link).Window == window) StateOf(link).Window = nullptr;
}

void UsePorts(ReaderLink& link, PortProvider& ports) {
    StateOf(link).Ports = &ports;
}

void SetStatusText(ReaderLink& link, const std::string& text) {
    if (LinkWindow* window = StateOf(link).Window) window->SetStatusText(text);
}

void AppendLog(ReaderLink& link, const std::string& line) {
    if (LinkWindow* window = StateOf(link).Window) window->AppendLog(line);
}

}  // namespace tessel

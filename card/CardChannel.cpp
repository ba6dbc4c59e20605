#include "card/CardChannel.h"

#include <cstring>

#include "base/Wipe.h"
#include "link/PortProblems.h"

namespace tessel {

// The keys and the last session's secrets go with the channel.
CardChannel::~CardChannel() {
    Wipe(Keys);
    EndSession(Session);
}

void BeginCardOperation(CardChannel& channel) {
    BeginOperation(channel.Link);
}

bool NoReader(const CardChannel& channel) {
    return NoReader(channel.Link);
}

bool OperationEnded(const CardChannel& channel) {
    return channel.Link.ReaderLostInOperation || channel.Link.Stopping();
}

void SetReaderStatus(CardChannel& channel, const std::string& text) {
    SetStatusText(channel.Link, text);
}

void SetKeySlot(CardChannel& channel, uint8_t slot, std::span<const uint8_t, 16> key) {
    std::memcpy(channel.Keys.Slot[slot % 32], key.data(), 16);
}

void ClearKeySlot(CardChannel& channel, uint8_t slot) {
    Wipe(channel.Keys.Slot[slot % 32]);
}

std::span<const uint8_t, 16> KeySlot(const CardChannel& channel, uint8_t slot) {
    return std::span<const uint8_t, 16>(channel.Keys.Slot[slot % 32]);
}

void TryKeySlots(CardChannel& channel, uint32_t slots) {
    channel.Card.KeyMask = slots;
}

std::optional<uint8_t> AuthenticatedSlot(const CardChannel& channel) {
    return channel.Card.AuthSlot;
}

void ForgetAuthentication(CardChannel& channel) {
    channel.Card.AuthSlot.reset();
}

}  // namespace tessel

#pragma once

#include "card/CardChannel.h"

namespace tessel {

// The state behind a card channel, for the card layer's own files and for tests that set a
// channel up or look inside it. The operations above the card layer use the calls of
// card/CardChannel.h.
struct ChannelStateAccess {
    static ChannelState& Of(CardChannel& channel) { return channel.state_; }
    static const ChannelState& Of(const CardChannel& channel) { return channel.state_; }
};

inline ChannelState& StateOf(CardChannel& channel) {
    return ChannelStateAccess::Of(channel);
}
inline const ChannelState& StateOf(const CardChannel& channel) {
    return ChannelStateAccess::Of(channel);
}

}  // namespace tessel

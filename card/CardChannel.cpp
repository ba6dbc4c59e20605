#include "card/CardChannel.h"

#include "base/Wipe.h"

namespace tessel {

// The keys and the last session's secrets go with the channel.
CardChannel::~CardChannel() {
    Wipe(Keys);
    EndSession(Session);
}

}  // namespace tessel

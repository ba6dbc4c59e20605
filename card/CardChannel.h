#pragma once

#include <cstdint>

#include "card/CardRecords.h"
#include "card/SecureSession.h"
#include "link/ReaderLink.h"

namespace tessel {

// The card behind one reader link, as the host knows it: the key slots, the card record, the
// ISO/IEC 14443-4 block number and the secure session. Every card operation works through one;
// several channels, each with its own link, may live in one program.
struct CardChannel {
    explicit CardChannel(ReaderLink& link) : Link(link) {}
    ~CardChannel();
    CardChannel(const CardChannel&) = delete;
    CardChannel& operator=(const CardChannel&) = delete;

    ReaderLink& Link;
    KeyTable Keys{};
    CardState Card{};
    uint8_t BlockCounter = 0;
    SecureSession Session{};
    // The key address the session was opened for; AuthSlot 0 means no session.
    int LastKeyAddress = 0;
};

}  // namespace tessel

#pragma once

#include "link/ReaderLink.h"

namespace tessel {

// The state behind a reader link, for the link's own files and for tests that set a link up or
// look inside it. Everyone else uses the calls of link/ReaderLink.h.
struct LinkStateAccess {
    static LinkState& Of(ReaderLink& link) { return link.state_; }
    static const LinkState& Of(const ReaderLink& link) { return link.state_; }
};

inline LinkState& StateOf(ReaderLink& link) {
    return LinkStateAccess::Of(link);
}
inline const LinkState& StateOf(const ReaderLink& link) {
    return LinkStateAccess::Of(link);
}

}  // namespace tessel

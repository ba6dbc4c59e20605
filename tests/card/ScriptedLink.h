#pragma once

#include "card/CardChannel.h"
#include "link/ExecuteCommand.h"
#include "link/ReaderLink.h"
#include "tests/support/CardReplyReader.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/RecordingWindow.h"

namespace tessel::test {

// A link to the scripted reader on COM1, already connected, with nothing recorded yet, and the
// card channel over it.
struct ScriptedLink {
    ManualClock Clock;
    MemoryPortProvider Ports{Clock};
    CardReplyReader Reader;
    RecordingWindow Window;
    ReaderLink Link{&Ports, &Clock};
    CardChannel Channel{Link};

    ScriptedLink() {
        Ports.Attach(1, Reader);
        SetLinkWindow(Link, &Window);
        FindReader(Link);
        Reader.Requests.clear();
        Window.LogLines.clear();
    }
};

}  // namespace tessel::test

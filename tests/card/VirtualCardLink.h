#pragma once

#include <cstring>
#include <vector>

#include "card/CardChannel.h"
#include "link/ExecuteCommand.h"
#include "link/ManualClock.h"
#include "link/MemoryPort.h"
#include "link/ReaderLink.h"
#include "tests/card/ScriptedReader.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

// The host linked to the in-process virtual reader on COM1, with its requests recorded; the
// reader is found before a test begins and nothing is recorded yet.
struct VirtualCardLink {
    ManualClock Clock;
    MemoryPortProvider Ports{Clock};
    vreader::VirtualReader Reader;
    RecordingDevice Recorder{Reader};
    RecordingWindow Window;
    ReaderLink Link{&Ports, &Clock};
    CardChannel Channel{Link};

    VirtualCardLink() {
        Ports.Attach(1, Recorder);
        Link.Window = &Window;
        ExecuteCommand(Link, 0x00, {});
        Recorder.Requests.clear();
        Window.Log.clear();
    }

    // The I-block commands sent to the card since the last Forget: the information field of
    // each 0x4A exchange after the exchange flag and the protocol control byte.
    std::vector<std::vector<uint8_t>> CardCommands() const {
        std::vector<std::vector<uint8_t>> commands;
        for (const auto& r : Recorder.Requests)
            if (r.Command == 0x4A && r.Data.size() > 2 && (r.Data[1] == 0x02 || r.Data[1] == 0x03))
                commands.emplace_back(r.Data.begin() + 2, r.Data.end());
        return commands;
    }
    void Forget() {
        Recorder.Requests.clear();
        Window.Log.clear();
    }
};

}  // namespace tessel::test

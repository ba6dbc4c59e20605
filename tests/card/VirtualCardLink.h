#pragma once

#include <cstring>
#include <vector>

#include "link/ExecuteCommand.h"
#include "link/LinkState.h"
#include "tests/support/HostRequests.h"
#include "tests/support/VirtualReaderFixture.h"

namespace tessel::test {

// The virtual reader fixture with the host's requests recorded on their way to the reader; the
// reader is found before a test begins and nothing is recorded yet.
struct VirtualCardLink : VirtualReaderFixture {
    RecordingDevice Recorder{Reader};

    VirtualCardLink() {
        Ports.Attach(1, Recorder);
        FindReader(Link);
        Forget();
    }
    // The recorder goes before the link, so the port through it is dropped first, without the
    // closing command.
    ~VirtualCardLink() { StateOf(Link).PortHandle.reset(); }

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
        Window.LogLines.clear();
        Window.StatusTexts.clear();
    }
};

}  // namespace tessel::test

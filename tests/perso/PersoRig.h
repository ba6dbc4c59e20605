#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "issue/Workstation.h"
#include "link/LinkWindow.h"
#include "link/MemoryPort.h"
#include "tests/support/ScriptedOperator.h"
#include "vreader/VirtualReader.h"

namespace tessel::test {

// The traffic log and status panel as the window would receive them.
class RecordingWindow : public LinkWindow {
  public:
    std::vector<std::string> Log;
    void SetStatusText(const std::string&) override {}
    void AppendLog(const std::string& line) override { Log.push_back(line); }
    void SetPortPath(const std::string&) override {}
};

// The tool on COM1 wired to the in-process virtual reader, with the scripted operator.
struct PersoRig {
    ManualClock clock;
    MemoryPortProvider ports{clock};
    vreader::VirtualReader reader;
    TZeltaLib link{&ports, &clock};
    RecordingWindow window;
    ScriptedOperator ui;
    Workstation station{link, ui};

    PersoRig() {
        ports.Attach(1, reader);
        link.Window = &window;
    }

    const vreader::CardMemory& Card() const { return reader.CardInField()->Memory(); }

    // The Mifare Plus command codes of the I-blocks sent, in order; a command logged without
    // its bytes (key material) shows as kHidden.
    static constexpr int kHidden = -1;
    std::vector<int> CardCommandCodes() const {
        std::vector<int> codes;
        const std::string tx = "TX 4A: ";
        for (const std::string& line : window.Log) {
            if (line.rfind(tx, 0) != 0) continue;
            if (line == tx) {
                codes.push_back(kHidden);
                continue;
            }
            unsigned flag = 0, pcb = 0, code = 0;
            if (std::sscanf(line.c_str() + tx.size(), "%X %X %X", &flag, &pcb, &code) == 3 &&
                pcb != 0xE0) {  // RATS is no I-block
                codes.push_back(static_cast<int>(code));
            }
        }
        return codes;
    }

    // Whether any log line, or with prefix only the lines that start so, contains text.
    bool LogContains(const std::string& text, const std::string& prefix = "") const {
        for (const std::string& line : window.Log) {
            if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace tessel::test

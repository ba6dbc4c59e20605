#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/WorkstationRig.h"

namespace tessel::test {

// The workstation on the in-process virtual reader, with what the tests read back from the
// traffic log.
struct StationRig : WorkstationRig {
    // The Mifare Plus command codes of the I-blocks sent, in order; a command logged without
    // its bytes (key material) shows as kHidden.
    static constexpr int kHidden = -1;
    std::vector<int> CardCommandCodes() const {
        std::vector<int> codes;
        const std::string tx = "TX 4A: ";
        for (const std::string& line : Window.LogLines) {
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

    // Whether any log line starting with prefix contains text.
    bool LogContains(const std::string& text, const std::string& prefix = "") const {
        for (const std::string& line : Window.LogLines) {
            if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace tessel::test

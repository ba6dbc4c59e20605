#include "link/PortProblems.h"

#include "link/LinkState.h"

namespace tessel {

bool NoReader(const ReaderLink& link) {
    return !StateOf(link).PortHandle;
}

std::vector<OpenResult> RefusedPorts(const ReaderLink& link) {
    std::vector<OpenResult> ports;
    if (!NoReader(link)) return ports;
    // Copied without the port, which a refused open never has.
    for (const OpenResult& port : StateOf(link).RefusedPorts) {
        OpenResult copy;
        copy.Failure = port.Failure;
        copy.Device = port.Device;
        copy.Reason = port.Reason;
        copy.Group = port.Group;
        copy.Holder = port.Holder;
        ports.push_back(std::move(copy));
    }
    return ports;
}

std::vector<std::string> PortProblemLines(const ReaderLink& link) {
    std::vector<std::string> lines;
    if (!NoReader(link)) return lines;
    for (const OpenResult& port : StateOf(link).RefusedPorts) {
        std::string line = port.Device + ": ";
        switch (port.Failure) {
            case OpenFailure::PermissionDenied:
                line += "permission denied. Ask to be added to group " +
                        (port.Group.empty() ? std::string("dialout") : port.Group) +
                        ", then log in again (a new group takes effect at the next login)";
                break;
            case OpenFailure::Missing:
                line += "no such device";
                break;
            case OpenFailure::Busy:
                line += port.Holder ? "busy, held by " + port.Holder->Program + " (PID " +
                                          std::to_string(port.Holder->Pid) + ")"
                                    : "busy, in use by another program (" + port.Reason + ")";
                break;
            default:
                line += port.Reason;
                break;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tessel

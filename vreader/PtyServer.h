#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "vreader/VirtualReader.h"

namespace tessel::vreader {

// Serves the virtual reader on a pseudo-terminal in real time. The host's line rate is read
// from the terminal settings the host gave the slave (the master sees the same settings), so
// the reader hears the host only when both use the same rate.
class PtyServer {
  public:
    explicit PtyServer(VirtualReader& reader) : reader_(reader) {}
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool Open(std::string& error);
    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    // The rate the host set on its end, 0 when it is not one of the usual rates.
    uint32_t HostRate() const;

    // Reads what the host sent and hands it to the reader.
    void ReadFromHost();

    // Sends the reader's output that is due; returns how long until the next chunk is due
    // (milliseconds), or nothing when no output waits.
    std::optional<int> SendDueOutput();

  private:
    using TimePoint = std::chrono::steady_clock::time_point;

    VirtualReader& reader_;
    int master_ = -1;
    int heldSlave_ = -1;  // keeps the line up while the host has it closed
    std::string slavePath_;
    std::optional<TimePoint> headDue_;
};

}  // namespace tessel::vreader

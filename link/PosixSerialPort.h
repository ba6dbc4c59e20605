#pragma once

#include <map>
#include <string>

#include "link/PortMap.h"
#include "link/SerialPort.h"

namespace tessel {

// A serial device driven through termios with the reader's line settings.
class PosixSerialPort : public SerialPort {
  public:
    // Opens an existing device exclusively (locked against every other program, root's
    // included), purges it once and sets 8N1 without flow control, DTR and RTS off, 115200 baud
    // and reads that give up after 100 ms. A locked device is Busy, naming the lock's holder.
    static OpenResult Open(const std::string& path);

    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    bool SetBaudRate(uint32_t baud) override;
    int ReadByte(uint8_t& byte) override;
    bool Write(const uint8_t* data, size_t length) override;
    const std::string& DevicePath() const override { return path_; }

  private:
    PosixSerialPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    int fd_;
    std::string path_;
};

// Why an open failed, from the system's error number.
OpenFailure OpenFailureFromErrno(int error);

// Ports numbered by a port map: the caller's COMn entries when it gives any, otherwise the
// serial devices under devDir as they are when each search starts.
class PosixPortProvider : public PortProvider {
  public:
    explicit PosixPortProvider(std::map<uint32_t, std::string> entries = {},
                               std::string devDir = "/dev");

    OpenResult Open(uint32_t portNumber) override;
    void SearchStarting() override;

    const PortMap& Map() const { return map_; }

  private:
    bool fixed_;
    std::string devDir_;
    PortMap map_;
};

}  // namespace tessel

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessel {

// One open serial port, configured for the reader: 8N1, no flow control, DTR and RTS off,
// reads that return after 100 ms without data, writes that give up after 100 ms.
class SerialPort {
  public:
    virtual ~SerialPort() = default;

    virtual bool SetBaudRate(uint32_t baud) = 0;

    // 1: a byte was read; 0: nothing arrived within the read timeout; -1: the port failed.
    virtual int ReadByte(uint8_t& byte) = 0;

    // True when all bytes were written.
    virtual bool Write(const uint8_t* data, size_t length) = 0;

    // The device behind the port (a path on POSIX, "\\.\COMn" on Windows), for the operator.
    virtual const std::string& DevicePath() const = 0;
};

// Why a port could not be opened. A port number without a device is ordinary during the search;
// the others (a named device that is missing included) are worth telling the operator.
enum class OpenFailure { None, Missing, PermissionDenied, Busy, Other, NoDevice };

// The program that holds a port's lock.
struct PortHolder {
    std::string Program;
    int Pid = 0;
};

struct OpenResult {
    std::unique_ptr<SerialPort> Port;  // null when the port could not be opened
    OpenFailure Failure = OpenFailure::None;
    std::string Device;  // the device tried, also on failure
    std::string Reason;  // the system's words for the failure
    std::string Group;   // the device's group when permission was denied, if the system tells
    std::optional<PortHolder> Holder;  // busy: who holds the port's lock, if the system tells
};

// Opens "COMn" by number: opens the device without sharing, purges it once and applies the
// reader's line settings.
class PortProvider {
  public:
    virtual ~PortProvider() = default;
    virtual OpenResult Open(uint32_t portNumber) = 0;

    // A search over the port numbers begins; a provider that numbers the devices it finds takes
    // its list now, so the numbers hold for the whole search.
    virtual void SearchStarting() {}
};

// The ports of this system with the default numbering: "\\.\COMn" on Windows, the serial
// devices found under /dev elsewhere. Each link that is given no provider makes its own, so one
// link's search never renumbers another's ports.
std::unique_ptr<PortProvider> MakeSystemPorts();

}  // namespace tessel

#pragma once

#include <string>

#include "link/SerialPort.h"

namespace tessel {

// "\\.\COMn" opened and configured through the Win32 communications calls.
class Win32SerialPort : public SerialPort {
  public:
    // Opens the port without sharing, purges it, sets no event mask, reads and writes that give
    // up after 100 ms, 8N1 without flow control, DTR and RTS off.
    static OpenResult Open(uint32_t portNumber);

    ~Win32SerialPort() override;
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool SetBaudRate(uint32_t baud) override;
    int ReadByte(uint8_t& byte) override;
    bool Write(const uint8_t* data, size_t length) override;
    const std::string& DevicePath() const override { return path_; }

  private:
    Win32SerialPort(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    void* handle_;  // HANDLE, kept opaque so this header needs no windows.h
    std::string path_;
};

// Every port number maps to its own "\\.\COMn".
class Win32PortProvider : public PortProvider {
  public:
    OpenResult Open(uint32_t portNumber) override { return Win32SerialPort::Open(portNumber); }
};

}  // namespace tessel

#include "vreader/PtyServer.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessel::vreader {

namespace {

uint32_t RateOf(speed_t speed) {
    switch (speed) {
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        default:
            return 0;
    }
}

}  // namespace

PtyServer::~PtyServer() {
    if (heldSlave_ >= 0) close(heldSlave_);
    if (master_ >= 0) close(master_);
}

bool PtyServer::Open(std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    if (name == nullptr) {
        error = "no name for the pseudo-terminal";
        return false;
    }
    slavePath_ = name;
    heldSlave_ = open(name, O_RDWR | O_NOCTTY);
    if (heldSlave_ < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    // Raw bytes until the host sets the line up itself.
    termios settings{};
    if (tcgetattr(heldSlave_, &settings) == 0) {
        cfmakeraw(&settings);
        cfsetispeed(&settings, B115200);
        cfsetospeed(&settings, B115200);
        tcsetattr(heldSlave_, TCSANOW, &settings);
    }
    return true;
}

uint32_t PtyServer::HostRate() const {
    termios settings{};
    if (tcgetattr(master_, &settings) != 0) return 0;
    return RateOf(cfgetospeed(&settings));
}

void PtyServer::ReadFromHost() {
    uint8_t buffer[512];
    for (;;) {
        const ssize_t count = read(master_, buffer, sizeof(buffer));
        if (count <= 0) return;
        reader_.Receive(buffer, static_cast<size_t>(count), HostRate());
    }
}

std::optional<int> PtyServer::SendDueOutput() {
    for (;;) {
        const std::optional<uint32_t> delay = reader_.NextDelay();
        if (!delay) {
            headDue_.reset();
            return std::nullopt;
        }
        const TimePoint now = std::chrono::steady_clock::now();
        if (!headDue_) headDue_ = now + std::chrono::milliseconds(*delay);
        if (*headDue_ > now) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(*headDue_ - now).count();
            return static_cast<int>(wait) + 1;
        }
        VirtualReader::Chunk chunk;
        reader_.TakeChunk(chunk);
        headDue_.reset();
        // A line nobody reads loses what is sent, as a real one would.
        size_t sent = 0;
        while (sent < chunk.Bytes.size()) {
            const ssize_t count =
                write(master_, chunk.Bytes.data() + sent, chunk.Bytes.size() - sent);
            if (count <= 0) break;
            sent += static_cast<size_t>(count);
        }
    }
}

}  // namespace tessel::vreader

#include "link/PosixSerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace tessel {

namespace {

constexpr int kWriteTimeoutMs = 100;

bool RateConstant(uint32_t baud, speed_t& speed) {
    switch (baud) {
        case 115200:
            speed = B115200;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 9600:
            speed = B9600;
            return true;
        default:
            return false;
    }
}

// Raw 8N1, no flow control of any kind, reads that return after 100 ms without data.
void ApplyLineSettings(termios& tty) {
    tty.c_iflag &=
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tty.c_oflag &= ~OPOST;
    tty.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tty.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tty.c_cflag |= CS8 | CREAD | CLOCAL;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 1;
    cfsetispeed(&tty, B115200);
    cfsetospeed(&tty, B115200);
}

// The group that may open the device, when its group has read and write permission.
std::string DeviceGroup(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 ||
        (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    return owner ? owner->gr_name : std::string();
}

// The process that holds the device open, as far as /proc shows it to this user.
std::string DeviceHolder(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) return {};
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = process.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat open {};
            if (::stat(fd.path().c_str(), &open) != 0 || open.st_rdev != device.st_rdev ||
                !S_ISCHR(open.st_mode))
                continue;
            std::string name;
            std::getline(std::ifstream(process.path() / "comm"), name);
            return name + " (process " + pid + ")";
        }
    }
    return {};
}

std::string ProgramName(int pid) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

// The process that holds the device's lock, from the kernel's list of locks: the program that
// uses the reader, not whatever else has the device open.
std::optional<PortHolder> LockHolder(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 4711 00:19:6 0 EOF"; a waiter's line has "->" after the id.
        std::istringstream words(line);
        std::string id, type, mode, access, where;
        int pid = 0;
        if (!(words >> id >> type) || type == "->" || type != "FLOCK") continue;
        if (!(words >> mode >> access >> pid >> where)) continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major == ::major(device.st_dev) && minor == ::minor(device.st_dev) &&
            inode == device.st_ino)
            return PortHolder{ProgramName(pid), pid};
    }
    return std::nullopt;
}

OpenResult Failed(const std::string& path, int error) {
    OpenResult result;
    result.Device = path;
    result.Failure = OpenFailureFromErrno(error);
    result.Reason = std::strerror(error);
    if (result.Failure == OpenFailure::PermissionDenied) result.Group = DeviceGroup(path);
    if (result.Failure == OpenFailure::Busy) {
        result.Holder = LockHolder(path);
        if (result.Holder) {
            result.Reason = "locked by " + result.Holder->Program + " (process " +
                            std::to_string(result.Holder->Pid) + ")";
        } else {
            const std::string holder = DeviceHolder(path);
            if (!holder.empty()) result.Reason += ", held by " + holder;
        }
    }
    return result;
}

}  // namespace

OpenFailure OpenFailureFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return OpenFailure::Missing;
        case EACCES:
        case EPERM:
            return OpenFailure::PermissionDenied;
        case EBUSY:
            return OpenFailure::Busy;
        default:
            return OpenFailure::Other;
    }
}

OpenResult PosixSerialPort::Open(const std::string& path) {
    // Non-blocking only for the open itself, so a line without carrier cannot hang it.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Failed(path, errno);
    // The lock binds root too, which the exclusive mode does not, and it is taken before the
    // line is touched: a second program finds the reader busy and leaves it as it is.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(path, error == EWOULDBLOCK ? EBUSY : error);
    }
    termios tty{};
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &tty) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(path, error);
    }
    ApplyLineSettings(tty);
    const int flags = ::fcntl(fd, F_GETFL);
    if (::tcsetattr(fd, TCSANOW, &tty) != 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return Failed(path, error);
    }
    ::tcflush(fd, TCIOFLUSH);
    // Pseudo-terminals have no modem lines; failing here is no reason to give up the port.
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &modemLines);

    OpenResult result;
    result.Device = path;
    result.Port.reset(new PosixSerialPort(fd, path));
    return result;
}

PosixSerialPort::~PosixSerialPort() {
    ::close(fd_);
}

bool PosixSerialPort::SetBaudRate(uint32_t baud) {
    speed_t speed;
    termios tty{};
    if (!RateConstant(baud, speed) || ::tcgetattr(fd_, &tty) != 0) return false;
    cfsetispeed(&tty, speed);
    cfsetospeed(&tty, speed);
    return ::tcsetattr(fd_, TCSANOW, &tty) == 0;
}

int PosixSerialPort::ReadByte(uint8_t& byte) {
    for (;;) {
        const ssize_t got = ::read(fd_, &byte, 1);
        if (got == 1) return 1;
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        return errno == EAGAIN ? 0 : -1;
    }
}

bool PosixSerialPort::Write(const uint8_t* data, size_t length) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(kWriteTimeoutMs);
    size_t written = 0;
    while (written < length) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{fd_, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
        // Only as much as the driver takes now, so a stalled line cannot outlast the deadline.
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        const ssize_t put = ::write(fd_, data + written, length - written);
        const int error = errno;
        ::fcntl(fd_, F_SETFL, flags);
        if (put < 0 && error != EAGAIN && error != EINTR) return false;
        if (put > 0) written += static_cast<size_t>(put);
    }
    return true;
}

PosixPortProvider::PosixPortProvider(std::map<uint32_t, std::string> entries, std::string devDir)
    : fixed_(!entries.empty()), devDir_(std::move(devDir)), map_(std::move(entries)) {
    if (!fixed_) map_ = PortMap::FromDevices(devDir_);
}

void PosixPortProvider::SearchStarting() {
    if (!fixed_) map_ = PortMap::FromDevices(devDir_);
}

OpenResult PosixPortProvider::Open(uint32_t portNumber) {
    const std::string path = map_.DevicePath(portNumber);
    if (path.empty()) {
        OpenResult result;
        result.Failure = OpenFailure::NoDevice;
        result.Device = "COM" + std::to_string(portNumber);
        result.Reason = "no device for this port number";
        return result;
    }
    return PosixSerialPort::Open(path);
}

std::unique_ptr<PortProvider> MakeSystemPorts() {
    return std::make_unique<PosixPortProvider>();
}

}  // namespace tessel

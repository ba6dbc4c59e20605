#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/PortMap.h"
#include "link/PosixSerialPort.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

class DevDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessel-dev-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    void Touch(const std::string& name) { std::ofstream(dir / name).put('x'); }

    fs::path dir;
};

TEST_F(DevDir, SerialDevicesAreNumberedByFamilyThenNaturalOrder) {
    for (const char* name : {"ttyS10", "ttyS2", "ttyS0", "ttyACM0", "ttyUSB10", "ttyUSB2",
                             "ttyUSB0", "ttyUSBx", "ttyS", "tty0", "console", "ttyACM1a"})
        Touch(name);
    EXPECT_EQ(SerialDeviceNames(dir),
              (std::vector<std::string>{"ttyUSB0", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyS0",
                                        "ttyS2", "ttyS10"}));
    const PortMap map = PortMap::FromDevices(dir);
    EXPECT_EQ(map.DevicePath(1), (dir / "ttyUSB0").string());
    EXPECT_EQ(map.DevicePath(4), (dir / "ttyACM0").string());
    EXPECT_EQ(map.DevicePath(7), (dir / "ttyS10").string());
    EXPECT_EQ(map.DevicePath(8), "");
    EXPECT_EQ(map.DevicePath(0), "");
    EXPECT_TRUE(SerialDeviceNames((dir / "absent").string()).empty());
}

TEST_F(DevDir, ProviderTakesTheDevicesAnewAtEachSearchUnlessGivenAMap) {
    Touch("ttyS0");
    PosixPortProvider found({}, dir);
    PosixPortProvider given({{3, "/dev/null-port"}}, dir);
    EXPECT_EQ(found.Map().DevicePath(1), (dir / "ttyS0").string());
    Touch("ttyUSB0");
    EXPECT_EQ(found.Map().DevicePath(1), (dir / "ttyS0").string());
    found.SearchStarting();
    given.SearchStarting();
    EXPECT_EQ(found.Map().DevicePath(1), (dir / "ttyUSB0").string());
    EXPECT_EQ(found.Map().DevicePath(2), (dir / "ttyS0").string());
    EXPECT_EQ(given.Map().Entries(), (std::map<uint32_t, std::string>{{3, "/dev/null-port"}}));

    EXPECT_EQ(given.Open(1).Failure, OpenFailure::NoDevice);  // no entry
    const OpenResult absent = given.Open(3);
    EXPECT_EQ(absent.Failure, OpenFailure::Missing);
    EXPECT_EQ(absent.Device, "/dev/null-port");
    const OpenResult notATerminal = found.Open(1);  // a plain file
    EXPECT_FALSE(notATerminal.Port);
    EXPECT_EQ(notATerminal.Failure, OpenFailure::Other);
}

TEST(OpenFailure, FromErrno) {
    const std::pair<int, OpenFailure> cases[] = {
        {ENOENT, OpenFailure::Missing},
        {ENODEV, OpenFailure::Missing},
        {ENXIO, OpenFailure::Missing},
        {EACCES, OpenFailure::PermissionDenied},
        {EPERM, OpenFailure::PermissionDenied},
        {EBUSY, OpenFailure::Busy},
        {EIO, OpenFailure::Other},
        {ENOTTY, OpenFailure::Other},
    };
    for (const auto& [error, failure] : cases) EXPECT_EQ(OpenFailureFromErrno(error), failure);
}

// A pseudo-terminal stands in for the serial device; its line settings show on the master.
TEST(PosixSerialPort, ConfiguresTheLineAndMovesBytes) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    OpenResult opened = PosixPortProvider({{1, slave}}).Open(1);
    ASSERT_TRUE(opened.Port) << opened.Reason;
    SerialPort& port = *opened.Port;
    EXPECT_EQ(port.DevicePath(), slave);

    termios tty{};
    ASSERT_EQ(tcgetattr(master, &tty), 0);
    EXPECT_EQ(tty.c_cc[VMIN], 0);
    EXPECT_EQ(tty.c_cc[VTIME], 1);
    EXPECT_EQ(tty.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tty.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tty.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(tty.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(cfgetospeed(&tty), static_cast<speed_t>(B115200));

    EXPECT_TRUE(port.SetBaudRate(57600));
    ASSERT_EQ(tcgetattr(master, &tty), 0);
    EXPECT_EQ(cfgetospeed(&tty), static_cast<speed_t>(B57600));
    EXPECT_FALSE(port.SetBaudRate(12345));

    const uint8_t frame[] = {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE};
    ASSERT_TRUE(port.Write(frame, sizeof frame));
    uint8_t got[sizeof frame] = {};
    size_t have = 0;
    while (have < sizeof frame) {
        const ssize_t n = read(master, got + have, sizeof frame - have);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(0, memcmp(got, frame, sizeof frame));

    const uint8_t answer[] = {0xFE, 0x0A};  // no translation of any byte
    ASSERT_EQ(write(master, answer, sizeof answer), 2);
    uint8_t byte = 0;
    EXPECT_EQ(port.ReadByte(byte), 1);
    EXPECT_EQ(byte, 0xFE);
    EXPECT_EQ(port.ReadByte(byte), 1);
    EXPECT_EQ(byte, 0x0A);
    EXPECT_EQ(port.ReadByte(byte), 0);  // nothing more: the read gives up

    opened.Port.reset();
    close(master);
}

// The lock binds every program, root included, and is taken before the line is touched: the
// second opener changes nothing and learns who holds the reader.
TEST(PosixSerialPort, SecondOpenerFindsThePortLockedAndLeavesTheLineAlone) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);

    // The holder is another process, as a second window would meet it.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        OpenResult held = PosixSerialPort::Open(slave);
        const char done = held.Port ? 'y' : 'n';
        (void)!write(ready[1], &done, 1);
        pause();
        _exit(0);
    }
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    ASSERT_EQ(done, 'y');
    termios before{};
    ASSERT_EQ(tcgetattr(master, &before), 0);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &before), 0);

    const OpenResult second = PosixSerialPort::Open(slave);
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    EXPECT_FALSE(second.Port);
    EXPECT_EQ(second.Failure, OpenFailure::Busy);
    ASSERT_TRUE(second.Holder);
    EXPECT_EQ(second.Holder->Pid, holder);
    EXPECT_FALSE(second.Holder->Program.empty());
    EXPECT_NE(second.Reason.find("process " + std::to_string(holder)), std::string::npos)
        << second.Reason;
    EXPECT_EQ(0, memcmp(&before, &after, sizeof before));

    // Once the holder is gone the port opens again.
    EXPECT_TRUE(PosixSerialPort::Open(slave).Port);
    close(ready[0]);
    close(ready[1]);
    close(master);
}

}  // namespace
}  // namespace tessel::test

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "tests/support/ManualClock.h"
#include "vreader/SerialDevice.h"

namespace tessel::test {

using Bytes = std::vector<uint8_t>;

// Reply frames as the reader sends them, built here independently of the link's codec.
Bytes WithCrc(Bytes content);        // appends the complemented CRC, low byte first
Bytes Framed(const Bytes& content);  // FD, content escaped, FE
Bytes ReplyFrame(uint8_t sequence, uint8_t command, const Bytes& data = {});
Bytes StatusFrame(uint8_t sequence, uint8_t status);

// A request as the reader decoded it from the host's bytes.
struct HostFrame {
    uint8_t Sequence;
    uint8_t Command;
    Bytes Data;
    uint32_t Baud;
};

// A reader that answers from a script: it decodes every frame the host writes, answers the
// identification, rate switch, close and idle commands as a reader would, echoes the data of
// other commands, and lets a test replace any answer with canned bytes.
class ScriptedReader : public SerialDevice {
  public:
    using Answer = std::function<Bytes(const HostFrame&)>;

    explicit ScriptedReader(ManualClock& clock) : clock_(clock) {}

    uint32_t AnswerBaud = 115200;  // frames at other rates are garbage to the reader
    bool FollowsSwitch = true;     // 0x01 02 07 moves the reader to 115200
    std::array<uint8_t, 4> Version{0x03, 0x00, 0x0A, 0x01};  // identification bytes 32..35
    int SilentFrames = 0;       // this many understood frames get no answer
    uint32_t ByteDelayMs = 1;   // gap before each byte of an answer
    std::deque<Answer> Script;  // answers to the next understood frames, before the defaults

    std::vector<Bytes> Writes;         // every write of the host, as written
    std::vector<uint32_t> WriteTimes;  // the clock at each write
    std::vector<HostFrame> Frames;     // every frame decoded, at any rate
    std::vector<uint32_t> Rates;       // every rate the host set

    size_t Pending() const { return pending_.size(); }
    std::vector<uint8_t> CommandsAt(uint32_t baud) const;

    void HostSetBaudRate(uint32_t baud) override;
    void HostWrote(const uint8_t* data, size_t length) override;
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override;

  private:
    void Understood(const HostFrame& frame);
    Bytes DefaultAnswer(const HostFrame& frame);

    ManualClock& clock_;
    uint32_t baud_ = 0;
    std::deque<uint8_t> pending_;
    Bytes incoming_;
    bool inFrame_ = false;
    bool escape_ = false;
};

}  // namespace tessel::test

// The host's frame receiver fed with whatever the port delivers: ExchangeFrame over a port that
// hands out the input byte by byte, then stays silent.
#include <cstdlib>
#include <memory>
#include <string>

#include "link/ExchangeFrame.h"
#include "link/LinkState.h"
#include "link/ReaderLink.h"
#include "tests/support/ManualClock.h"

namespace {

class InputPort : public tessel::SerialPort {
  public:
    InputPort(const uint8_t* data, size_t size, tessel::test::ManualClock& clock)
        : data_(data), size_(size), clock_(clock) {}

    bool SetBaudRate(uint32_t) override { return true; }
    int ReadByte(uint8_t& byte) override {
        if (next_ == size_) {
            clock_.Advance(100);
            return 0;
        }
        clock_.Advance(1);
        byte = data_[next_++];
        return 1;
    }
    bool Write(const uint8_t*, size_t) override { return true; }
    const std::string& DevicePath() const override { return path_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    tessel::test::ManualClock& clock_;
    std::string path_ = "fuzz";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    tessel::test::ManualClock clock;
    tessel::ReaderLink link(nullptr, &clock);
    // The first byte is the sequence number the request goes out with, the second its command.
    StateOf(link).FrameSequence = static_cast<uint8_t>(data[0] - 1);
    StateOf(link).PortHandle = std::make_unique<InputPort>(data + 2, size - 2, clock);
    tessel::ExchangeFrame(link, data[1], {}, 50);
    if (StateOf(link).LastReplyLength > sizeof StateOf(link).LastReply) std::abort();
    StateOf(link).PortHandle.reset();  // no closing command to a port that is gone
    return 0;
}

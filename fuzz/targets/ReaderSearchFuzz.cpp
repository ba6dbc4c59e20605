// The link's reader search and its handling of replies, through ExecuteCommand: a reader on COM1
// answers each request frame as the input says (a reply frame with input bytes as its data, a
// status frame, raw input bytes, or nothing), at rates the input picks. The search, the rate
// switch, the identification check and the lost-reader path all see these answers.
#include <cstdlib>
#include <vector>

#include "fuzz/targets/FuzzInput.h"
#include "link/ExecuteCommand.h"
#include "link/LinkState.h"
#include "link/ReaderLink.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/QueuedAnswerDevice.h"
#include "vreader/FrameCodec.h"

namespace {

using namespace tessel;

using fuzz::Input;

class FuzzedReader : public test::QueuedAnswerDevice {
  public:
    explicit FuzzedReader(Input& input) : input_(input), rates_(input.Next()) {}

    // Bit i of the first input byte: the reader hears the i-th rate of the search (115200 down
    // to 9600); it hears no other.
    void HostSetBaudRate(uint32_t baud) override {
        static constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600};
        hearing_ = false;
        for (int i = 0; i < 5; ++i)
            if (kRates[i] == baud) hearing_ = (rates_ >> i) & 1;
    }

    void HostWrote(const uint8_t* data, size_t length) override {
        if (!hearing_) return;
        vreader::HostFrame frame;
        bool complete = false;
        for (size_t i = 0; i < length && !complete; ++i) complete = receiver_.Push(data[i], frame);
        if (!complete) return;
        const uint8_t how = input_.Next() % 4;
        std::vector<uint8_t> bytes(input_.Next() % 64);
        for (auto& b : bytes) b = input_.Next();
        if (how == 0) {
            QueueAnswer(
                vreader::EncodeFrame(frame.Sequence, frame.Command, bytes.data(), bytes.size()));
        } else if (how == 1) {
            const uint8_t status = bytes.empty() ? 0 : bytes[0];
            QueueAnswer(vreader::EncodeFrame(frame.Sequence, 0x2A, &status, 1));
        } else if (how == 2) {
            QueueAnswer(bytes);
        }
    }

  private:
    Input& input_;
    vreader::FrameReceiver receiver_;
    uint8_t rates_;
    bool hearing_ = true;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    test::ManualClock clock;
    FuzzedReader reader(input);
    test::MemoryPortProvider ports(clock);
    ports.Attach(1, reader);
    {
        ReaderLink link(&ports, &clock);
        // Search and identification, then card commands until the input is spent.
        RunCommand(link, 0x00, {});
        for (int command = 0; command < 16 && !input.Empty(); ++command) {
            const uint8_t request[4] = {};
            const uint8_t code = input.Next() & 1 ? 0x45 : 0x4A;
            const LinkReply reply =
                RunCommand(link, code, std::span(request, 1 + input.Next() % 4));
            if (reply.Length > sizeof reply.Data ||
                StateOf(link).LastReplyLength > sizeof StateOf(link).LastReply ||
                StateOf(link).PortNumber > 256)
                std::abort();
        }
        StateOf(link).PortHandle.reset();
    }
    return 0;
}

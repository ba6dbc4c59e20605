// The card layer's handling of what comes back: activation, First Authenticate, the secure
// read, write and key write. Each request frame is answered as the input says: by a real
// virtual card (so that an authentication can succeed and the later steps are reached), by a
// reply with input bytes as its data, by a status frame, or not at all.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "card/Addressing.h"
#include "card/CardPresence.h"
#include "card/SecureAccess.h"
#include "card/SecureSession.h"
#include "fuzz/targets/FuzzInput.h"
#include "link/LinkState.h"
#include "tests/support/CardBuilders.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/QueuedAnswerDevice.h"
#include "vreader/FrameCodec.h"
#include "vreader/VirtualReader.h"

namespace {

using namespace tessel;

using fuzz::Input;

class FuzzedReader : public test::QueuedAnswerDevice {
  public:
    FuzzedReader(Input& input, vreader::CardMemory card) : input_(input) {
        reader_.PutCard(std::move(card));
    }

    void HostSetBaudRate(uint32_t baud) override { reader_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        vreader::FrameReceiver receiver;
        vreader::HostFrame frame;
        bool complete = false;
        for (size_t i = 0; i < length && !complete; ++i) complete = receiver.Push(data[i], frame);
        const uint8_t how = input_.Next() % 4;
        if (!complete || how == 0) {
            reader_.HostWrote(data, length);
            uint8_t byte = 0;
            uint32_t waited = 0;
            while (reader_.HostRead(byte, 100'000, waited)) QueueAnswer(byte);
            return;
        }
        std::vector<uint8_t> reply;
        if (how == 1) {
            const size_t size = input_.Next() % 96;
            for (size_t i = 0; i < size; ++i) reply.push_back(input_.Next());
            QueueAnswer(
                vreader::EncodeFrame(frame.Sequence, frame.Command, reply.data(), reply.size()));
        } else if (how == 2) {
            const uint8_t status = input_.Next();
            QueueAnswer(vreader::EncodeFrame(frame.Sequence, 0x2A, &status, 1));
        }
    }

  private:
    Input& input_;
    vreader::VirtualReader reader_;
};

vreader::CardMemory TransportKeyCard() {
    vreader::AesKey transport;
    transport.fill(0xFF);
    return test::Level3Card(transport, {0x04, 1, 2, 3, 4, 5, 6});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    test::ManualClock clock;
    FuzzedReader device(input, TransportKeyCard());
    test::MemoryPortProvider ports(clock);
    ports.Attach(1, device);
    {
        ReaderLink link(&ports, &clock);
        CardChannel channel(link);
        uint8_t key[16];
        std::memset(key, 0xFF, sizeof key);
        SetKeySlot(channel, 4, key);
        TryKeySlots(channel, 1u << 4);

        ActivateCard(channel);
        Authenticate(channel, SectorKeyB(2));
        ReadBlock(channel, 8);
        uint8_t data[16];
        for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(i + 1);
        WriteBlock(channel, 8, data);
        WriteKey(channel, 2, 4, SectorKey::A);
        WriteKey(channel, 2, 4, SectorKey::B);
        AuthenticateWithKey(channel, KeySlot(channel, 4).data(), 0x4000);
        if (StateOf(link).LastReplyLength > sizeof StateOf(link).LastReply) std::abort();
        const CardState& card = CardRecord(channel);
        if (card.UidLength > sizeof card.Uid) std::abort();
        StateOf(link).PortHandle.reset();
    }
    return 0;
}

// Records the traffic of real operations against the in-process virtual reader and writes it as
// seed corpora: record_seeds <corpus directory>.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "issue/IssuingOperations.h"
#include "perso/Personalisation.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "tests/support/ScriptedOperator.h"
#include "vreader/FrameCodec.h"
#include "vreader/VirtualReader.h"

namespace {

using namespace tessel;
using Bytes = std::vector<uint8_t>;

// One request frame as written and the bytes the reader sent back for it.
struct Exchange {
    Bytes Request;
    Bytes Reply;
};

class RecordingDevice : public SerialDevice {
  public:
    explicit RecordingDevice(vreader::VirtualReader& reader) : reader_(reader) {}
    std::vector<Exchange> Exchanges;

    void HostSetBaudRate(uint32_t baud) override { reader_.HostSetBaudRate(baud); }
    void HostWrote(const uint8_t* data, size_t length) override {
        Exchanges.push_back({Bytes(data, data + length), {}});
        reader_.HostWrote(data, length);
    }
    bool HostRead(uint8_t& byte, uint32_t timeoutMs, uint32_t& waitedMs) override {
        const bool got = reader_.HostRead(byte, timeoutMs, waitedMs);
        if (got && !Exchanges.empty()) Exchanges.back().Reply.push_back(byte);
        return got;
    }

  private:
    vreader::VirtualReader& reader_;
};

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

vreader::HostFrame Parse(const Bytes& bytes) {
    vreader::FrameReceiver receiver;
    vreader::HostFrame frame;
    for (uint8_t b : bytes) {
        if (receiver.Push(b, frame)) break;
    }
    return frame;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_seeds <corpus directory>\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    test::ManualClock clock;
    test::MemoryPortProvider ports(clock);
    vreader::VirtualReader reader;
    RecordingDevice device(reader);
    ports.Attach(1, device);
    ReaderLink link(&ports, &clock);
    CardChannel channel(link);
    test::ScriptedOperator ui;
    Workstation station{channel, ui};
    reader.PutCard(vreader::FactoryFreshCard(vreader::CardSize::FourK,
                                             {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));

    struct Step {
        const char* Name;
        uint8_t Card;  // the card selector of the virtual-reader targets
        void (*Run)(Workstation&);
    };
    const Step steps[] = {
        {"personalisation", 0, [](Workstation& s) { PersonaliseToSL3(s.Channel, s.Ui); }},
        {"working_card", 2, CreateWorkingCard},
        {"programming_card", 2, MakeProgrammingCard},
        {"loading", 2, LoadProgrammingCard},
        {"removal", 2, RemoveCard},
    };
    std::set<std::pair<uint8_t, size_t>> replyKinds;
    for (const Step& step : steps) {
        device.Exchanges.clear();
        step.Run(station);
        Bytes hostFrames{step.Card}, cardCommands{static_cast<uint8_t>(step.Card == 0 ? 0 : 2)};
        for (const Exchange& exchange : device.Exchanges) {
            hostFrames.insert(hostFrames.end(), exchange.Request.begin(), exchange.Request.end());
            const vreader::HostFrame request = Parse(exchange.Request);
            if (request.Command == 0x4A && request.Data.size() > 2 && request.Data[1] != 0xE0) {
                cardCommands.push_back(static_cast<uint8_t>(request.Data.size() - 2));
                cardCommands.insert(cardCommands.end(), request.Data.begin() + 2,
                                    request.Data.end());
            }
            // One reply of each command and length, with the request's sequence and command.
            if (replyKinds.insert({request.Command, exchange.Reply.size()}).second) {
                Bytes reply{request.Sequence, request.Command};
                reply.insert(reply.end(), exchange.Reply.begin(), exchange.Reply.end());
                Write(out / "link_frame" /
                          (std::string(step.Name) + "_" + std::to_string(replyKinds.size())),
                      reply);
            }
        }
        Write(out / "vreader_host_frames" / step.Name, hostFrames);
        Write(out / "vreader_card_commands" / step.Name, cardCommands);
    }

    // The card-answer target: all answers from the virtual card, then with one answer replaced
    // by a status or by another answer's bytes at a few places.
    Write(out / "card_answers" / "virtual_card", Bytes(64, 0));
    for (size_t at : {2u, 5u, 9u, 14u}) {
        Bytes noCard(at, 0);
        noCard.insert(noCard.end(), {2, 0x06});
        Write(out / "card_answers" / ("status_at_" + std::to_string(at)), noCard);
        Bytes short_(at, 0);
        short_.insert(short_.end(), {1, 3, 0x01, 0x02, 0x90});
        Write(out / "card_answers" / ("short_answer_at_" + std::to_string(at)), short_);
    }
    std::printf("seeds written to %s\n", out.string().c_str());
    return 0;
}

// A reader that dies in the middle of an operation, on a pseudo-terminal with the real clock:
// the operation must end with its failure message in bounded real time and send nothing more
// once the reader is lost.

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "issue/IssuingOperations.h"
#include "issue/SectorKeyReport.h"
#include "link/PosixSerialPort.h"
#include "perso/Personalisation.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/VirtualReaderFixture.h"
#include "vreader/PtyServer.h"

namespace tessel::test {
namespace {

// Generous on purpose: a dead reader costs a few failed calls of at most 120 ms per frame, where
// the unbounded link took minutes.
constexpr auto kRealTimeBound = std::chrono::seconds(15);
// Frames a dead reader may still receive: five failed calls of at most four frames, then one
// search of the port at five rates.
constexpr uint32_t kFramesAfterDeath = 5 * 4 + 5;

// The virtual reader served on a pseudo-terminal from a thread of its own.
class ServedReader {
  public:
    explicit ServedReader(vreader::VirtualReader& reader) : server_(reader) {
        std::string error;
        if (!server_.Open(error)) return;
        thread_ = std::thread([this] { Serve(); });
    }
    ~ServedReader() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const std::string& Path() const { return server_.SlavePath(); }

  private:
    void Serve() {
        while (!stop_) {
            const std::optional<int> due = server_.SendDueOutput();
            pollfd fd{server_.MasterFd(), POLLIN, 0};
            const int timeout = due ? std::min(*due, 20) : 20;
            if (poll(&fd, 1, timeout) > 0 && (fd.revents & POLLIN)) server_.ReadFromHost();
        }
    }

    vreader::PtyServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Case {
    const char* Name;
    std::function<vreader::CardMemory()> Card;
    std::function<void(Workstation&)> Press;
};

vreader::CardMemory WorkingCard() {
    auto card = VirtualReaderFixture::Level3Memory(kTransportKey);
    card.Keys[0x4004] = card.Keys[0x4005] = kAlternativeCheckKey;
    return card;
}

TEST(DeadReader, OperationsEndWithTheirFailureInBoundedRealTime) {
    const Case cases[] = {
        {"working card", WorkingCard, [](Workstation& s) { CreateWorkingCard(s); }},
        {"removal", WorkingCard, [](Workstation& s) { RemoveCard(s); }},
        {"card test", WorkingCard, [](Workstation& s) { ReportSectorKeys(s); }},
        {"personalisation", [] { return VirtualReaderFixture::FreshMemory(); },
         [](Workstation& s) { PersonaliseToSL3(s.Channel, s.Ui); }},
    };
    // Frames 1 and 2 are the search's identification and 0x22; then detection, activation and
    // the operation's card commands.
    for (const Case& c : cases) {
        for (uint32_t deadFrom : {5u, 12u}) {
            SCOPED_TRACE(std::string(c.Name) + ", reader dead from frame " +
                         std::to_string(deadFrom));
            vreader::VirtualReader reader;
            reader.PutCard(c.Card());
            reader.StopAnsweringFromFrame(deadFrom);
            ServedReader served(reader);
            ASSERT_FALSE(served.Path().empty());

            ScriptedOperator ui;
            {
                PosixPortProvider ports({{1, served.Path()}});
                ReaderLink link(&ports);
                CardChannel channel(link);
                RecordingWindow window;
                SetLinkWindow(link, &window);
                Workstation station{channel, ui};

                const auto start = std::chrono::steady_clock::now();
                c.Press(station);
                const auto took = std::chrono::steady_clock::now() - start;
                EXPECT_LT(took, kRealTimeBound);
                std::printf(
                    "%s, reader dead from frame %u: ended after %lld ms\n", c.Name, deadFrom,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
                SetLinkWindow(link, nullptr);
            }
            ASSERT_FALSE(ui.Messages.empty());
            EXPECT_EQ(ui.Messages.back().Icon, MessageIcon::Error) << ui.Messages.back().Text;
            EXPECT_LE(reader.FramesReceived(), deadFrom + kFramesAfterDeath);
        }
    }
}

}  // namespace
}  // namespace tessel::test

// Every button's operation against tessel-vreader on a pseudo-terminal with the real clock, each
// set against its protocol floor: the 20 ms pause before every frame plus the time its bytes take
// on a 115200 baud line (10 bits a byte, both directions, escaped as on the wire).
//
//   bench_operations [--runs N] [--only TEXT]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/CountingPorts.h"
#include "bench/VReaderProcess.h"
#include "issue/CardKinds.h"
#include "issue/IssuingOperations.h"
#include "issue/SectorKeyReport.h"
#include "issue/SettingsTab.h"
#include "link/ExecuteCommand.h"
#include "link/LinkWindow.h"
#include "link/PosixSerialPort.h"
#include "link/ReaderLink.h"
#include "perso/Personalisation.h"
#include "station/KnownKeys.h"
#include "tests/support/CardBuilders.h"
#include "tests/support/ScriptedOperator.h"
#include "vreader/CardFile.h"
#include "vreader/CardMemory.h"

namespace {

using namespace tessel;
using bench::LineTraffic;
namespace fs = std::filesystem;

constexpr double kPauseMs = 20.0;
// Ten bits at 115200 a second make about 0.0868 ms for each byte.
constexpr double kByteMs = 10.0 * 1000.0 / 115200.0;

// The traffic log as the window would get it, without a window.
class CountingLog : public LinkWindow {
  public:
    void SetStatusText(const std::string&) override {}
    // Only the length is added up, so keeping or drawing log lines costs the measured operations
    // nothing.
    void AppendLog(const std::string& line) override { bytes_ += line.size(); }
    void SetPortPath(const std::string&) override {}

  private:
    size_t bytes_ = 0;
};

// One line of the result table. Measure first sums traffic and time over the runs in it, then
// divides them by the number of runs.
struct Row {
    std::string Name;
    LineTraffic Traffic;  // per run
    double Ms = 0;        // per run
    std::string Said;     // the last message or card status of the last run

    // For 10 frames and 200 bytes in both directions together this gives 10 * 20 + 200 * 0.0868,
    // about 217.4 ms.
    double FloorMs() const {
        return Traffic.Frames * kPauseMs + (Traffic.BytesSent + Traffic.BytesReceived) * kByteMs;
    }
};

// A level-3 card that no key of the workstation opens.
vreader::CardMemory ForeignCard() {
    // The same key goes into the sectors and the card-level keys, so neither kind can be opened
    // with a key the workstation knows.
    vreader::AesKey foreign;
    foreign.fill(0x77);
    vreader::CardMemory card =
        test::Level3Card(foreign, {0x04, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56});
    test::SetCardLevelKeys(card, foreign);
    return card;
}

// Runs the operations one after another on a single reader and link, and gathers a row for each
// one shown. Start must succeed before Run, because it creates the ports that Measure reads its
// traffic from; Print comes last.
class OperationBench {
  public:
    OperationBench(const fs::path& folder, int runs, std::string only)
        : folder_(folder), runs_(runs), only_(std::move(only)) {}

    // Builds the chain from the bottom up: the reader process gives the pseudo-terminal's path,
    // that path becomes port 1, and the counting provider wraps the result. The link gets the
    // counting provider before the search, so the port it opens is a counted one.
    bool Start() {
        std::string error;
        if (!reader_.Start(NewCardPath(), error)) {
            std::fprintf(stderr, "bench_operations: %s\n", error.c_str());
            return false;
        }
        posix_.emplace(std::map<uint32_t, std::string>{{1, reader_.SlavePath()}});
        ports_.emplace(*posix_);
        UsePorts(link_, *ports_);
        SetLinkWindow(link_, &log_);
        // The search for the reader happens once, at start, as in the program.
        return FindReader(link_);
    }

    // Runs the operation on a card made anew from the template for every run; when keep is
    // given, the card the first run left becomes that template.
    void Measure(const std::string& name, const std::string& from, const std::function<void()>& op,
                 const std::string& keep = "") {
        // An empty filter is found in every name, so by default everything is shown. With "--only
        // Reading" the personalisation to level 3 is still run once, because it leaves the "clean"
        // card that later operations start from, but it gets no row.
        const bool shown = name.find(only_) != std::string::npos;
        if (!shown && keep.empty()) return;
        const int runs = shown ? runs_ : 1;
        Row row;
        row.Name = name;
        for (int run = 0; run < runs; ++run) {
            // Each run gets a file of its own, so what one run writes never reaches the next.
            // Without a template the path is a fresh one with no file behind it yet.
            const std::string card = from.empty() ? NewCardPath() : CopyOf(from);
            // Putting the card on the reader comes before the clock starts and is not part of the
            // measured time.
            reader_.Put(card);
            // Emptied for each run, so the result shown after the loop can only come from the last
            // one.
            ui_.Messages.clear();
            ui_.CardStatuses.clear();
            // A copy, since the provider's counters keep growing over the whole session and only
            // the difference belongs to this run.
            const LineTraffic before = ports_->Traffic;
            const auto start = std::chrono::steady_clock::now();
            op();
            const auto end = std::chrono::steady_clock::now();
            const LineTraffic& after = ports_->Traffic;
            row.Traffic.Frames += after.Frames - before.Frames;
            row.Traffic.BytesSent += after.BytesSent - before.BytesSent;
            row.Traffic.BytesReceived += after.BytesReceived - before.BytesReceived;
            row.Ms += std::chrono::duration<double, std::milli>(end - start).count();
            // Only the first run's card is kept, after its time and traffic have been taken, so
            // saving it does not affect the figures.
            if (run == 0 && !keep.empty()) {
                reader_.Put(card);  // the reader has written the card once this is answered
                fs::copy_file(card, Template(keep), fs::copy_options::overwrite_existing);
            }
        }
        if (!shown) return;
        // Whole-number division drops the remainder: 31 frames over 3 runs are shown as 10.
        row.Traffic.Frames /= runs;
        row.Traffic.BytesSent /= runs;
        row.Traffic.BytesReceived /= runs;
        row.Ms /= runs;
        // A message takes precedence; the card status is used only when the last run gave no
        // message.
        row.Said = !ui_.Messages.empty() ? ui_.Messages.back().Text : ui_.LastStatus();
        rows_.push_back(row);
        // Progress goes to stderr, which leaves stdout with nothing but the table.
        std::fprintf(stderr, "%-45s %8.1f ms\n", name.c_str(), row.Ms);
    }

    // The prefix is part of the name that --only is matched against, so "--only Identification"
    // picks all of these.
    void Identify(const std::string& name, const std::string& from) {
        Measure("Identification: " + name, from, [this] { IdentifyCard(station_); });
    }

    // The order matters: an operation that leaves a template must come before those that start
    // from it. "clean" comes from the first personalisation, "working" from the first working
    // card, and the initialisation and programming cards follow from "clean".
    void Run() {
        const std::string foreign = Template("foreign");
        std::string error;
        // This template is written straight to a file, as no operation measured here produces such
        // a card.
        vreader::SaveCardFile(foreign, ForeignCard(), error);

        Measure(
            "Personalisation to level 3 (4K)", "", [this] { PersonaliseToSL3(channel_, ui_); },
            "clean");
        Measure("Personalisation to level 1 (4K)", "", [this] { PersonaliseToSL1(channel_, ui_); });
        Measure("Card test: fresh level-3 card", Template("clean"),
                [this] { ReportSectorKeys(station_); });
        Measure("Card test: all keys unknown", foreign, [this] { ReportSectorKeys(station_); });
        Measure(
            "Working card on a clean card", Template("clean"),
            [this] { CreateWorkingCard(station_); }, "working");
        Measure("Working card on a working card", Template("working"),
                [this] { CreateWorkingCard(station_); });
        Measure("UID card on a clean card", Template("clean"), [this] { WriteUidCard(station_); });
        Measure("Reading a working card", Template("working"),
                [this] { ReadWorkingCard(station_); });
        Measure(
            "Initialisation card, new readers", Template("clean"),
            [this] { MakeInitialisationCard(station_, InitialisationTarget::NewReader); },
            "new-reader");
        Measure(
            "Initialisation card, system readers", Template("clean"),
            [this] { MakeInitialisationCard(station_, InitialisationTarget::SystemReader); },
            "system-reader");
        Measure(
            "Programming card", Template("clean"), [this] { MakeProgrammingCard(station_); },
            "programming");
        Identify("level-0 card", "");
        Identify("clean card", Template("clean"));
        Identify("working card", Template("working"));
        Identify("new-reader card", Template("new-reader"));
        Identify("system-reader card", Template("system-reader"));
        Identify("programming card", Template("programming"));
        Identify("all keys unknown", foreign);
        Measure("Removal of a working card", Template("working"), [this] { RemoveCard(station_); });
        Measure("Removal of a programming card", Template("programming"),
                [this] { RemoveCard(station_); });
        Measure("Loading the programming card", Template("programming"),
                [this] { LoadProgrammingCard(station_); });
    }

    void Print() const {
        std::printf(
            "| Operation | Frames | Wire bytes | Measured ms | Floor ms | Ratio | "
            "Pauses ms | Measured / pauses | Result |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (const Row& row : rows_) {
            const double floor = row.FloorMs();
            // The pauses alone, without the time for the bytes. With 10 frames, 200 bytes and 240
            // ms measured, the ratio to the floor is about 1.104 and the ratio to the pauses
            // 1.200.
            const double pauses = static_cast<double>(row.Traffic.Frames) * kPauseMs;
            std::printf(
                "| %s | %llu | %llu | %.1f | %.1f | %.3f | %.0f | %.3f | %s |\n", row.Name.c_str(),
                static_cast<unsigned long long>(row.Traffic.Frames),
                static_cast<unsigned long long>(row.Traffic.BytesSent + row.Traffic.BytesReceived),
                row.Ms, floor, row.Ms / floor, pauses, pauses > 0 ? row.Ms / pauses : 0.0,
                row.Said.c_str());
        }
    }

  private:
    // Gives only the path; the file exists once Run or a Measure with keep has written it.
    std::string Template(const std::string& name) const {
        return (folder_ / (name + ".json")).string();
    }
    // The number goes up with each call and is never reused, so every path is new within the
    // scratch folder. Start takes card-1, and the first measured run gets card-2.
    std::string NewCardPath() {
        return (folder_ / ("card-" + std::to_string(++cards_) + ".json")).string();
    }
    // Operations write to the card they are given, so they work on a copy and the template stays
    // as it was. The copy fails if the target exists, which the fresh number rules out.
    std::string CopyOf(const std::string& from) {
        const std::string path = NewCardPath();
        fs::copy_file(from, path);
        return path;
    }

    fs::path folder_;
    int runs_;
    std::string only_;  // operations whose name holds this text; the rest only make their cards
    int cards_ = 0;
    // The order of the members from here on carries their lifetimes: the counting provider refers
    // to the one in posix_, the link uses the ports and the log, and the channel and workstation
    // are built on the link and ui_. Members are destroyed in reverse, so each user goes before
    // what it uses.
    bench::VReaderProcess reader_;
    std::optional<PosixPortProvider> posix_;
    std::optional<bench::CountingPortProvider> ports_;
    CountingLog log_;
    ReaderLink link_;
    CardChannel channel_{link_};
    test::ScriptedOperator ui_;
    Workstation station_{channel_, ui_};
    std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string only;
    // Options are read in pairs of name and value; a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        // At least one run, because Measure divides by the count; text that is no number reads as
        // 0 and also becomes 1.
        if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--only") only = argv[i + 1];
    }
    // A writable array, since mkdtemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/tessel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path folder = pattern;
    // Stays 1 unless the reader was found and the table printed.
    int status = 1;
    {
        // The inner block ends the bench, and with it the reader, before the folder holding the
        // card files is removed.
        OperationBench bench(folder, runs, only);
        if (bench.Start()) {
            bench.Run();
            bench.Print();
            status = 0;
        } else {
            std::fprintf(stderr, "bench_operations: no reader on the pseudo-terminal\n");
        }
    }
    fs::remove_all(folder);
    return status;
}

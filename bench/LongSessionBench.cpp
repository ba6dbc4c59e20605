// The window over a long run of the operator's: start-up against tessel-vreader on a
// pseudo-terminal, then thousands of working cards issued through the window (the button, its
// log lines and status panels, the event loop between presses) against the in-process virtual
// reader with a manual clock, so no real pauses are waited for.
//
//   bench_long_session [--cards N] [--log-tab]
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/TesselApplication.h"
#include "app/tabs/TrafficLogView.h"
#include "app/window/MainWindow.h"
#include "bench/AnsweringWindow.h"
#include "bench/VReaderProcess.h"
#include "desk/SettingsFile.h"
#include "link/PosixSerialPort.h"
#include "station/KnownKeys.h"
#include "tests/support/CardBuilders.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MemoryPort.h"
#include "vreader/CardMemory.h"
#include "vreader/VirtualReader.h"

namespace {

using namespace tessel;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kCardsPerPoint = 50;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Resident memory of this process in MiB, from /proc/self/status.
double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// How long this process has been running, from its start time in /proc (10 ms resolution).
double MsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string field;
    for (int i = 0; i < 21 && stat >> field; ++i) {
    }
    double startTicks = 0;
    stat >> startTicks;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double startMs = startTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - startMs;
}

void ShowAndWaitUntilExposed(QWidget& window) {
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// Start-up: the window built, the reader found on COM1 (a pseudo-terminal) and the window shown.
void MeasureStartUp(Steady::time_point mainEntered) {
    char pattern[] = "/tmp/tessel-startup-XXXXXX";
    if (!mkdtemp(pattern)) return;
    const fs::path folder = pattern;
    {
        bench::VReaderProcess reader;
        std::string error;
        if (!reader.Start((folder / "card.json").string(), error)) {
            std::fprintf(stderr, "bench_long_session: %s\n", error.c_str());
            return;
        }
        AppSettings settings;
        settings.Ports = {{1, reader.SlavePath()}};
        PosixPortProvider ports(settings.Ports);
        ReaderLink link(&ports, &SystemClock());
        const auto start = Steady::now();
        test::DeskWindow<> window(link, settings);
        const double builtMs = MsSince(start);
        ShowAndWaitUntilExposed(window);
        const double shownMs = MsSince(start);
        const double sinceMain = MsSince(mainEntered);
        const double sinceProcess = MsSinceProcessStart();
        std::printf("Start-up (window built and reader found on COM1, then shown):\n\n");
        std::printf("| Step | ms |\n|---|---:|\n");
        std::printf("| Window built, reader found on COM1 | %.1f |\n", builtMs);
        std::printf("| ... and shown | %.1f |\n", shownMs);
        std::printf("| main() entered to window shown | %.1f |\n", sinceMain);
        std::printf("| Process start to window shown (10 ms resolution) | %.0f |\n\n",
                    sinceProcess);
    }
    fs::remove_all(folder);
}

// A level-3 card with the transport key in every sector, as the personalisation leaves it.
vreader::CardMemory CleanCard() {
    return test::Level3Card(kTransportKey, {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
}

void MeasureLongSession(int cards, bool logTabShown) {
    test::ManualClock clock;
    test::MemoryPortProvider ports(clock);
    vreader::VirtualReader reader;
    ports.Attach(1, reader);
    ReaderLink link(&ports, &clock);
    bench::AnsweringWindow window(link, AppSettings{});
    ShowAndWaitUntilExposed(window);
    // The operator may watch the traffic log (first tab) while issuing; it then scrolls and
    // repaints with every line.
    if (logTabShown) window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(0);
    auto* create = window.findChild<QPushButton*>("Button15");
    auto* log = window.findChild<TrafficLogView*>("Memo2");
    const vreader::CardMemory clean = CleanCard();

    std::vector<int> points = {1, 1000, 10000};
    while (!points.empty() && points.back() > cards) points.pop_back();
    std::printf(
        "Working cards issued through the window, %s (mean of %d cards from each "
        "point):\n\n",
        logTabShown ? "traffic log tab shown" : "issuing tab shown", kCardsPerPoint);
    std::printf("| Card | ms per card | Traffic log lines | VmRSS MiB |\n|---:|---:|---:|---:|\n");
    size_t next = 0;
    double windowMs = 0;
    for (int card = 1; card <= cards && next < points.size(); ++card) {
        reader.PutCard(clean);
        const auto start = Steady::now();
        create->click();
        // The card operation runs on its own thread; the card is done when the window says so.
        while (window.OperationRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        const double ms = MsSince(start);
        if (card >= points[next]) windowMs += ms;
        if (card == points[next] + kCardsPerPoint - 1) {
            std::printf("| %d | %.2f | %d | %.1f |\n", points[next], windowMs / kCardsPerPoint,
                        log->LineCount(), ResidentMiB());
            std::fflush(stdout);
            windowMs = 0;
            ++next;
        }
    }
    std::printf("\nCards not answered with \"OK\": %d\n", window.Ui.Failures);
}

}  // namespace

int main(int argc, char** argv) {
    const auto mainEntered = Steady::now();
    int cards = 10000 + kCardsPerPoint;
    bool logTabShown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--cards" && i + 1 < argc) cards = std::atoi(argv[++i]);
        if (option == "--log-tab") logTabShown = true;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TesselApplication application(argc, argv);
    MeasureStartUp(mainEntered);
    MeasureLongSession(cards, logTabShown);
    return 0;
}

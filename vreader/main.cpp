// tessel-vreader: the virtual reader with its cards, served on a pseudo-terminal.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "vreader/CardFile.h"
#include "vreader/JsonTrace.h"
#include "vreader/PtyServer.h"
#include "vreader/StdinCommands.h"
#include "vreader/VirtualReader.h"

namespace {

using namespace tessel::vreader;

int signalPipe[2] = {-1, -1};

constexpr int kQuietBeforeSaveMs = 3;

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(signalPipe[1], &byte, 1);
}

struct Options {
    std::vector<std::string> Cards;
    NewCardShape NewCard;
    std::string Link;
    uint32_t Baud = 115200;
    std::string Trace;
};

const char kUsage[] =
    "usage: tessel-vreader --card FILE [--card FILE ...] [--new-size 2k|4k]\n"
    "                      [--new-uid-length 4|7] [--link PATH] [--baud RATE] [--trace FILE]\n";

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            error = name + " needs a value";
            return false;
        }
        const std::string value = argv[++i];
        if (name == "--card") {
            options.Cards.push_back(value);
        } else if (name == "--new-size" && (value == "2k" || value == "4k")) {
            options.NewCard.Size = value == "2k" ? CardSize::TwoK : CardSize::FourK;
        } else if (name == "--new-uid-length" && (value == "4" || value == "7")) {
            options.NewCard.UidLength = std::stoi(value);
        } else if (name == "--link") {
            options.Link = value;
        } else if (name == "--baud" && (value == "9600" || value == "19200" || value == "38400" ||
                                        value == "57600" || value == "115200")) {
            options.Baud = static_cast<uint32_t>(std::stoul(value));
        } else if (name == "--trace") {
            options.Trace = value;
        } else {
            error = "bad option " + name + " " + value;
            return false;
        }
    }
    if (options.Cards.empty()) {
        error = "at least one --card FILE is needed";
        return false;
    }
    return true;
}

int Serve(const Options& options) {
    VirtualReader reader;
    reader.SetLineRate(options.Baud);
    std::ofstream traceFile;
    std::unique_ptr<JsonTrace> trace;
    if (!options.Trace.empty()) {
        traceFile.open(options.Trace, std::ios::trunc);
        if (!traceFile) {
            std::cerr << "error: cannot write " << options.Trace << std::endl;
            return 1;
        }
        trace = std::make_unique<JsonTrace>(traceFile);
        reader.SetTrace(trace.get());
    }
    Deck deck(options.NewCard);
    for (size_t i = 0; i < options.Cards.size(); ++i) {
        std::string error;
        auto card = deck.Open(options.Cards[i], error);
        if (!card) {
            std::cerr << "error: " << error << std::endl;
            return 1;
        }
        if (i == 0) reader.PutCard(card);
    }

    PtyServer server(reader);
    std::string error;
    if (!server.Open(error)) {
        std::cerr << "error: " << error << std::endl;
        return 1;
    }
    if (!options.Link.empty()) {
        std::remove(options.Link.c_str());
        if (symlink(server.SlavePath().c_str(), options.Link.c_str()) != 0) {
            std::cerr << "error: cannot link " << options.Link << ": " << std::strerror(errno)
                      << std::endl;
            return 1;
        }
    }
    std::cout << server.SlavePath() << std::endl;

    if (pipe(signalPipe) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    bool stdinOpen = true;
    std::string pending;
    bool running = true;
    bool unsaved = false;
    while (running) {
        const std::optional<int> due = server.SendDueOutput();
        // Card files are written once the host leaves the line quiet for a moment (it pauses
        // before every frame), so the disk never holds up an answer.
        int timeout = due ? *due : -1;
        if (unsaved && (timeout < 0 || timeout > kQuietBeforeSaveMs)) timeout = kQuietBeforeSaveMs;
        pollfd fds[3] = {{server.MasterFd(), POLLIN, 0},
                         {signalPipe[0], POLLIN, 0},
                         {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && unsaved) {
            server.SendDueOutput();
            deck.SaveChanged(std::cerr);
            unsaved = false;
        }
        if (ready <= 0) continue;
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            server.ReadFromHost();
            unsaved = true;
        }
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            // What a command shows or puts into the field is what the files hold.
            if (unsaved) deck.SaveChanged(std::cerr);
            unsaved = false;
            char buffer[1024];
            const ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (count <= 0) {
                stdinOpen = false;  // keeps serving; quit or a signal ends the program
                continue;
            }
            pending.append(buffer, static_cast<size_t>(count));
            for (size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                running = RunCommand(line, deck, reader, std::cout, std::cerr);
            }
        }
    }
    deck.SaveChanged(std::cerr);
    if (!options.Link.empty()) std::remove(options.Link.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::cerr << "tessel-vreader: " << error << '\n' << kUsage;
        return 2;
    }
    return Serve(options);
}

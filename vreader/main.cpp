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
#include "vreader/ProgramOptions.h"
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

int Serve(const ProgramOptions& options) {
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
    Deck deck(NewCardShape{options.NewSize, options.NewUidLength});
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
    const ParsedCommandLine parsed =
        ParseProgramOptions(std::vector<std::string>(argv + 1, argv + argc), TESSEL_VERSION);
    switch (parsed.What) {
        case ParsedCommandLine::Action::ShowHelp:
        case ParsedCommandLine::Action::ShowVersion:
            std::cout << parsed.Text << std::flush;
            return 0;
        case ParsedCommandLine::Action::Refuse:
            std::cerr << parsed.Text << std::endl;
            return 2;
        case ParsedCommandLine::Action::Serve:
            break;
    }
    return Serve(parsed.Options);
}

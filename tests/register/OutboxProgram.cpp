// A program that shares an outbox with others, driven by the tests through its input: one
// command a line, one answer a line.
//   pending                 reads the file; "pending N" (this register's entries)
//   keep FIRST COUNT        keeps confirmations FIRST, FIRST+1, ...; "kept NUMBER..."
//   drop NUMBER             "dropped"
//   replay LOG PAUSE_MS     gives the entries to a register that appends each call it takes to
//                           LOG and takes PAUSE_MS for each; "taken N"
//   replay-and-die LOG      the register ends the program once it took its first call
//   replay-refused          the register refuses every call; "refused REASON"
// A failure answers "failed REASON". Usage: outbox_program PATH REGISTER
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "register/RegisterOutbox.h"
#include "tests/register/TakingRegister.h"

namespace {

void Answer(const std::string& line) {
    std::cout << line << std::endl;
}

// Each call on a line of its own, on the disk before the call returns.
void Log(const std::string& path, const std::string& call) {
    std::ofstream log(path, std::ios::app);
    log << call << "\n";
    log.flush();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: outbox_program PATH REGISTER\n";
        return 2;
    }
    tessel::RegisterOutbox outbox(argv[1], argv[2]);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "pending") {
            outbox.Load();
            Answer("pending " + std::to_string(outbox.Pending()));
        } else if (command == "keep") {
            int64_t first = 0;
            int count = 0;
            words >> first >> count;
            std::string kept = "kept";
            std::string problem;
            for (int i = 0; i < count && problem.empty(); ++i) {
                uint64_t number = 0;
                if (outbox.Keep(tessel::Settlement::Confirm(first + i), problem, &number))
                    kept += " " + std::to_string(number);
            }
            Answer(problem.empty() ? kept : "failed " + problem);
        } else if (command == "drop") {
            uint64_t number = 0;
            words >> number;
            Answer(outbox.Drop(number) ? "dropped" : "failed " + outbox.Problem());
        } else if (command == "replay-refused") {
            tessel::TakingRegister cards;
            cards.Taking = false;
            const tessel::RegisterDone done = outbox.Replay(cards);
            Answer(done ? "taken " + std::to_string(cards.Taken.size())
                        : "refused " + done.Reason());
        } else if (command == "replay" || command == "replay-and-die") {
            std::string log;
            int pauseMs = 0;
            words >> log >> pauseMs;
            tessel::TakingRegister cards;
            const bool dies = command == "replay-and-die";
            cards.OnTake = [&](const std::string& call) {
                Log(log, call);
                if (dies) _exit(3);
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            };
            const tessel::RegisterDone done = outbox.Replay(cards);
            Answer(done ? "taken " + std::to_string(cards.Taken.size())
                        : "failed " + done.Reason());
        } else {
            Answer("failed unknown command " + command);
        }
    }
    return 0;
}

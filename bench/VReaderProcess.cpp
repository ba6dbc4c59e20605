#include "bench/VReaderProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tessel::bench {

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string self(path, static_cast<size_t>(length));
    return self.substr(0, self.rfind('/'));
}

bool VReaderProcess::Start(const std::string& firstCard, std::string& error) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::string program = ProgramDirectory() + "/tessel-vreader";
    pid_ = fork();
    if (pid_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
        execl(program.c_str(), program.c_str(), "--card", firstCard.c_str(), nullptr);
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    toReader_ = input[1];
    fromReader_ = output[0];
    if (!ReadLine(slavePath_) || slavePath_.empty()) {
        error = "no pseudo-terminal from " + program;
        return false;
    }
    return true;
}

VReaderProcess::~VReaderProcess() {
    if (pid_ <= 0) return;
    if (!Send("quit")) kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(toReader_);
    close(fromReader_);
}

bool VReaderProcess::Put(const std::string& cardFile) {
    if (!Send("put " + cardFile)) return false;
    std::string line;
    while (ReadLine(line)) {
        if (line == "field: " + cardFile) return true;
    }
    return false;
}

bool VReaderProcess::Send(const std::string& line) {
    const std::string text = line + "\n";
    return write(toReader_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool VReaderProcess::ReadLine(std::string& line) {
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[256];
        const ssize_t count = read(fromReader_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(count));
    }
}

}  // namespace tessel::bench

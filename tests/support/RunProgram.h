#pragma once

// Runs a built program to its end with no display in its environment, and collects what it
// printed and its exit status.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tessel::test {

struct ProgramRun {
    int Status = -1;  // the exit status; -1 when it did not exit by itself (a crash)
    std::string Out;
    std::string Err;
};

inline std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = read(fd, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<size_t>(count));
    close(fd);
    return text;
}

inline ProgramRun RunWithoutDisplay(const std::string& path, const std::vector<std::string>& args) {
    ProgramRun run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // Help texts are far below a pipe's buffer, so reading one after the other cannot stall.
    run.Out = ReadAll(out[0]);
    run.Err = ReadAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tessel::test

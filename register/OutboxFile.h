#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessel {

// The outbox's file on the machine's file system: read whole, replaced durably, and locked
// through a lock file beside it. Every text is UTF-8, paths too.

// Reads the whole file. A missing file reads as empty with exists false; false with the reason
// when it is there but cannot be read.
bool ReadWholeFile(const std::string& path, std::string& content, bool& exists,
                   std::string& problem);

// Makes the file hold content, or leaves it as it was: written beside it, synced, renamed over
// it and, where the system allows, its folder synced. The folder is made when missing. Only one
// writer at a time may replace a file: hold its lock.
bool ReplaceDurably(const std::string& path, const std::string& content, std::string& problem);

// This process's number on the machine.
uint64_t ThisProcess();

// Locks that bind every process of the machine, and every open FileLocks of this one: each byte
// of the lock file is one lock. Closing the file, or the process ending in any way, releases its
// locks. The file is made (for the owner and the group) when missing and never removed.
class FileLocks {
  public:
    explicit FileLocks(std::string path);
    ~FileLocks();
    FileLocks(const FileLocks&) = delete;
    FileLocks& operator=(const FileLocks&) = delete;

    enum class Taken { Yes, Busy, Failed };
    // Takes the lock of one byte, trying until wait has passed; Busy when another still holds it
    // then, Failed with the reason when the file cannot be opened or locked.
    Taken Lock(uint64_t byte, std::chrono::milliseconds wait, std::string& problem);
    void Unlock(uint64_t byte);

    const std::string& Path() const { return path_; }

  private:
    bool Open(std::string& problem);
    bool TryLock(uint64_t byte, bool& busy, std::string& problem);

    const std::string path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int handle_ = -1;
#endif
};

}  // namespace tessel

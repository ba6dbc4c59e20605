#include "register/OutboxFile.h"

#include <algorithm>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tessel {

namespace {

// Where the file's replacement is written before it is renamed over it.
std::string Beside(const std::string& path) {
    return path + ".new";
}

std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return ".";
    if (slash == 0) return path.substr(0, 1);
    return path.substr(0, slash);
}

#ifdef _WIN32

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

std::string SystemError(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L'.' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) return "system error " + std::to_string(error);
    return Utf8(message);
}

std::string LastError() {
    return SystemError(GetLastError());
}

bool MakeFolder(const std::string& folder, std::string& problem) {
    const std::wstring wide = Wide(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolder(parent, problem)) return false;
    if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        return true;
    problem = "cannot create the folder " + folder + ": " + LastError();
    return false;
}

bool WriteAll(HANDLE file, const std::string& content) {
    size_t written = 0;
    while (written < content.size()) {
        const DWORD chunk =
            static_cast<DWORD>(std::min<size_t>(content.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file, content.data() + written, chunk, &done, nullptr)) return false;
        written += done;
    }
    return true;
}

#else

std::string SystemError(int error) {
    return std::generic_category().message(error);
}

bool MakeFolder(const std::string& folder, std::string& problem) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolder(parent, problem)) return false;
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return true;
    problem = "cannot create the folder " + folder + ": " + SystemError(errno);
    return false;
}

bool WriteAll(int file, const std::string& content) {
    size_t written = 0;
    while (written < content.size()) {
        const ssize_t done = write(file, content.data() + written, content.size() - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        written += static_cast<size_t>(done);
    }
    return true;
}

#endif

}  // namespace

#ifdef _WIN32

bool ReadWholeFile(const std::string& path, std::string& content, bool& exists,
                   std::string& problem) {
    content.clear();
    exists = false;
    // Shared for deleting too, so that a writer's rename is not refused while this reads.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
        problem = SystemError(error);
        return false;
    }
    exists = true;
    char buffer[65536];
    for (;;) {
        DWORD done = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &done, nullptr)) {
            problem = LastError();
            CloseHandle(file);
            return false;
        }
        if (done == 0) break;
        content.append(buffer, done);
    }
    CloseHandle(file);
    return true;
}

bool ReplaceDurably(const std::string& path, const std::string& content, std::string& problem) {
    if (!MakeFolder(FolderOf(path), problem)) return false;
    const std::wstring target = Wide(path);
    const std::wstring written = Wide(Beside(path));
    HANDLE file = CreateFileW(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = LastError();
        return false;
    }
    if (!WriteAll(file, content) || !FlushFileBuffers(file)) {
        problem = LastError();
        CloseHandle(file);
        DeleteFileW(written.c_str());
        return false;
    }
    CloseHandle(file);
    // Write-through: the rename is on the disk when the call returns.
    if (!MoveFileExW(written.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        problem = LastError();
        DeleteFileW(written.c_str());
        return false;
    }
    return true;
}

uint64_t ThisProcess() {
    return GetCurrentProcessId();
}

FileLocks::FileLocks(std::string path) : path_(std::move(path)) {}

FileLocks::~FileLocks() {
    if (handle_) CloseHandle(handle_);
}

bool FileLocks::Open(std::string& problem) {
    if (handle_) return true;
    if (!MakeFolder(FolderOf(path_), problem)) return false;
    HANDLE file = CreateFileW(Wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = "cannot open its lock file " + path_ + ": " + LastError();
        return false;
    }
    handle_ = file;
    return true;
}

bool FileLocks::TryLock(uint64_t byte, bool& busy, std::string& problem) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(byte & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(byte >> 32);
    busy = false;
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        busy = true;
        return false;
    }
    problem = "cannot lock its lock file " + path_ + ": " + SystemError(error);
    return false;
}

void FileLocks::Unlock(uint64_t byte) {
    if (!handle_) return;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(byte & 0xffffffffu);
    where.OffsetHigh = static_cast<DWORD>(byte >> 32);
    UnlockFileEx(handle_, 0, 1, 0, &where);
}

#else

bool ReadWholeFile(const std::string& path, std::string& content, bool& exists,
                   std::string& problem) {
    content.clear();
    exists = false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        if (errno == ENOENT) return true;
        problem = SystemError(errno);
        return false;
    }
    exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t done = read(file, buffer, sizeof buffer);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            problem = SystemError(errno);
            close(file);
            return false;
        }
        if (done == 0) break;
        content.append(buffer, static_cast<size_t>(done));
    }
    close(file);
    return true;
}

bool ReplaceDurably(const std::string& path, const std::string& content, std::string& problem) {
    const std::string folder = FolderOf(path);
    if (!MakeFolder(folder, problem)) return false;
    const std::string written = Beside(path);
    const int file = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0660);
    if (file < 0) {
        problem = SystemError(errno);
        return false;
    }
    // Shared by the operators' group, whatever the umask.
    fchmod(file, 0660);
    if (!WriteAll(file, content) || fsync(file) != 0) {
        problem = SystemError(errno);
        close(file);
        unlink(written.c_str());
        return false;
    }
    if (close(file) != 0 || rename(written.c_str(), path.c_str()) != 0) {
        problem = SystemError(errno);
        unlink(written.c_str());
        return false;
    }
    // The new name reaches the disk with its folder. The file is in place already; a folder
    // that cannot be synced (some file systems refuse it) leaves it there.
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

uint64_t ThisProcess() {
    return static_cast<uint64_t>(getpid());
}

FileLocks::FileLocks(std::string path) : path_(std::move(path)) {}

FileLocks::~FileLocks() {
    if (handle_ >= 0) close(handle_);
}

bool FileLocks::Open(std::string& problem) {
    if (handle_ >= 0) return true;
    if (!MakeFolder(FolderOf(path_), problem)) return false;
    int file = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (file >= 0) {
        // Every operator of the group takes its locks.
        fchmod(file, 0660);
    } else if (errno == EEXIST) {
        file = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (file < 0) {
        problem = "cannot open its lock file " + path_ + ": " + SystemError(errno);
        return false;
    }
    handle_ = file;
    return true;
}

// Locks of the open file, not of the process: two LockFiles of one process exclude each other,
// and closing one releases only its own.
bool FileLocks::TryLock(uint64_t byte, bool& busy, std::string& problem) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    busy = false;
    if (fcntl(handle_, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) {
        busy = true;
        return false;
    }
    problem = "cannot lock its lock file " + path_ + ": " + SystemError(errno);
    return false;
}

void FileLocks::Unlock(uint64_t byte) {
    if (handle_ < 0) return;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(byte);
    lock.l_len = 1;
    fcntl(handle_, F_OFD_SETLK, &lock);
}

#endif

FileLocks::Taken FileLocks::Lock(uint64_t byte, std::chrono::milliseconds wait,
                                 std::string& problem) {
    if (!Open(problem)) return Taken::Failed;
    const auto until = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        bool busy = false;
        if (TryLock(byte, busy, problem)) return Taken::Yes;
        if (!busy) return Taken::Failed;
        if (std::chrono::steady_clock::now() >= until) return Taken::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace tessel

#include "register/RegisterIdentity.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>
#endif

namespace tessel {

namespace {

#ifdef _WIN32
std::string SystemAccount() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;  // in: the buffer; out: the name with its terminating null
    if (!GetUserNameW(name, &size) || size == 0) return "unknown account";
    const int length = static_cast<int>(size) - 1;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
    std::string account(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, length, account.data(), bytes, nullptr, nullptr);
    return account;
}

std::string HostName() {
    wchar_t name[256];
    DWORD size = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "unknown host";
    const int length = static_cast<int>(size);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
    std::string host(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name, length, host.data(), bytes, nullptr, nullptr);
    return host;
}
#else
std::string SystemAccount() {
    const uid_t uid = geteuid();
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_name && *found->pw_name) return found->pw_name;
        return "uid " + std::to_string(uid);
    }
}

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !*name) return "unknown host";
    return name;
}
#endif

}  // namespace

RegisterIdentity CurrentIdentity() {
    return {HostName(), SystemAccount()};
}

}  // namespace tessel

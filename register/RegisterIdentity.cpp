#include "register/RegisterIdentity.h"

#include <QString>
#include <QSysInfo>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <lmcons.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace tessel {

namespace {

#ifdef _WIN32
std::string SystemAccount() {
    wchar_t name[UNLEN + 1];
    DWORD size = UNLEN + 1;  // in: the buffer; out: the name with its terminating null
    if (!GetUserNameW(name, &size) || size == 0) return "unknown account";
    return QString::fromWCharArray(name, static_cast<qsizetype>(size) - 1).toStdString();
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
#endif

}  // namespace

RegisterIdentity CurrentIdentity() {
    return {QSysInfo::machineHostName().toStdString(), SystemAccount()};
}

}  // namespace tessel

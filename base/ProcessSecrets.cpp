#include "base/ProcessSecrets.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace tessel {

void KeepSecretsOutOfDumps() {
#ifdef _WIN32
    // Windows Error Reporting, which writes a crash dump with the heap, is not called on a fault.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Should a report still be made, it carries no heap (WER_FAULT_REPORTING_FLAG_NOHEAP). Looked
    // up at run time: not every system, nor every build's headers, has it.
    using SetReportFlags = HRESULT(WINAPI*)(DWORD);
    constexpr DWORD kReportWithoutHeap = 1;
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
        if (FARPROC found = GetProcAddress(kernel, "WerSetFlags"))
            reinterpret_cast<SetReportFlags>(reinterpret_cast<void (*)()>(found))(
                kReportWithoutHeap);
    }
#else
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

}  // namespace tessel

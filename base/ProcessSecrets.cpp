#include "base/ProcessSecrets.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <werapi.h>
#ifndef WER_FAULT_REPORTING_FLAG_NOHEAP
#define WER_FAULT_REPORTING_FLAG_NOHEAP 1
#endif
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
    // Should a report still be made, it carries no heap.
    WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP);
#else
#ifdef __linux__
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
}

}  // namespace tessel

#include "card/CryptoLibrary.h"

#include <gcrypt.h>

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#endif

namespace tessel {
namespace {

// Room for a few sets of cipher and MAC handles, which hold key schedules.
constexpr size_t kSecureMemoryBytes = 32 * 1024;

bool StartLibrary() {
    // Another part of the process may have set the library up already; it must not be done twice.
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return true;
    if (!gcry_check_version(GCRYPT_VERSION)) {
        std::fprintf(stderr, "libgcrypt %s or later is needed, %s is installed\n", GCRYPT_VERSION,
                     gcry_check_version(nullptr));
        std::abort();
    }
    // Where the system locks no memory the pool still works and is wiped when freed; the
    // warning would only reach the operator's console.
    gcry_control(GCRYCTL_DISABLE_SECMEM_WARN);
    // Calls running at the same time each hold a set of handles; more of them add pools.
    gcry_control(GCRYCTL_AUTO_EXPAND_SECMEM, static_cast<unsigned>(kSecureMemoryBytes));
    gcry_control(GCRYCTL_INIT_SECMEM, kSecureMemoryBytes, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
}

}  // namespace

void EnsureCryptoLibrary() {
    static const bool started = StartLibrary();
    (void)started;
}

#ifdef _WIN32
// The system's generator, and never libgcrypt's: its Windows entropy gatherer polls every
// process's handles, the disks and the performance data at the first draw, which takes seconds
// under load and brings down Wine's server while other processes come and go.
void FillStrongRandom(uint8_t* bytes, size_t length) {
    while (length > 0) {
        const ULONG part = length > 0x10000 ? 0x10000 : static_cast<ULONG>(length);
        const NTSTATUS status =
            BCryptGenRandom(nullptr, bytes, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (!BCRYPT_SUCCESS(status)) {
            // A challenge without fresh random bytes would let a recorded session be replayed.
            std::fprintf(stderr, "BCryptGenRandom failed: 0x%08lx\n",
                         static_cast<unsigned long>(status));
            std::abort();
        }
        bytes += part;
        length -= part;
    }
}
#else
void FillStrongRandom(uint8_t* bytes, size_t length) {
    EnsureCryptoLibrary();
    gcry_randomize(bytes, length, GCRY_STRONG_RANDOM);
}
#endif

}  // namespace tessel

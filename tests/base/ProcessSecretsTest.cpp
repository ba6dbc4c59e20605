#include <gtest/gtest.h>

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
namespace {

// The process starts as an ordinary one; after the call no memory image of it can be written.
TEST(ProcessSecrets, NoDumpOfTheProcessAfterTheCall) {
#ifdef _WIN32
    SetErrorMode(0);
    KeepSecretsOutOfDumps();
    EXPECT_NE(GetErrorMode() & SEM_NOGPFAULTERRORBOX, 0u);
#else
    rlimit allowed{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &allowed), 0);
    // An unprivileged process may lower its soft limit only; the test starts from some room.
    allowed.rlim_cur =
        allowed.rlim_max > 4096 || allowed.rlim_max == RLIM_INFINITY ? 4096 : allowed.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
#ifdef __linux__
    ASSERT_EQ(prctl(PR_SET_DUMPABLE, 1, 0, 0, 0), 0);
    ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
#endif
    KeepSecretsOutOfDumps();
#ifdef __linux__
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#endif
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &after), 0);
    EXPECT_EQ(after.rlim_cur, 0u);
    EXPECT_EQ(after.rlim_max, 0u);
#endif
}

}  // namespace
}  // namespace tessel

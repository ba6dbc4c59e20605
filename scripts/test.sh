#!/usr/bin/env bash
# Installs the build dependencies, builds once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON
cmake --build "$build"
# The Qt-free layers cross-built for Windows and run under Wine, the Win32 serial code included.
bash scripts/windows-tests.sh "$build/bin/tessel-vreader"
# The Debian package: built, checked by lintian, installed, started against the virtual reader,
# purged (needs root, as CI runs).
bash scripts/package-test.sh
# Coverage-guided fuzzing of the parsers, a few minutes in all, in its own clang build.
bash scripts/fuzz.sh
# The main suite last, so that its summary closes the run.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j2

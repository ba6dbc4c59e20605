#!/usr/bin/env bash
# Installs the build dependencies, builds once with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole suite. Each stage is announced and closed with its duration, and a table of
# the stages ends the run. On a loaded machine, TESSEL_TIMEOUT_FACTOR=N (a whole number, default 1)
# multiplies every test's time limit, under Wine as on Linux.
set -euo pipefail
cd "$(dirname "$0")/.."
# One stream, so that the log CI keeps has the errors where they happened.
exec 2>&1
export TESSEL_TIMEOUT_FACTOR=${TESSEL_TIMEOUT_FACTOR:-1}
[[ $TESSEL_TIMEOUT_FACTOR =~ ^[1-9][0-9]*$ ]] ||
    { echo "TESSEL_TIMEOUT_FACTOR must be a whole number from 1: $TESSEL_TIMEOUT_FACTOR"; exit 2; }

stages=()
run_started=$SECONDS
current=""
current_started=0
# Closes the run with the table of stages; the status is the run's, given or as it ends.
finish() {
    local status=${1:-$?}
    if [ -n "$current" ]; then
        stages+=("$(printf '%-28s %6ds  FAILED (status %d)' "$current" $((SECONDS - current_started)) "$status")")
    fi
    echo
    echo "== Stages"
    printf '%s\n' "${stages[@]}"
    printf '%-28s %6ds\n' "whole run" $((SECONDS - run_started))
}
trap finish EXIT
# stage NAME COMMAND...: runs the command as one stage of the run.
stage() {
    current=$1
    shift
    current_started=$SECONDS
    echo
    echo "== $current ($(date -u +%H:%M:%S) UTC)"
    "$@"
    stages+=("$(printf '%-28s %6ds' "$current" $((SECONDS - current_started)))")
    echo "== $current: done in $((SECONDS - current_started)) s"
    current=""
}

build=build/test
stage "dependencies" bash scripts/install-deps.sh
stage "configure" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON \
    -DTESSEL_TIMEOUT_FACTOR="$TESSEL_TIMEOUT_FACTOR"
stage "build" cmake --build "$build"
# The Qt-free layers cross-built for Windows and run under Wine, the Win32 serial code included.
stage "Windows build under Wine" bash scripts/windows-tests.sh "$build/bin/tessel-vreader"
# The Debian package: built, checked by lintian, installed, started against the virtual reader,
# purged (needs root, as CI runs).
stage "Debian package" bash scripts/package-test.sh
# Coverage-guided fuzzing of the parsers, a few minutes in all, in its own clang build.
stage "fuzzing" bash scripts/fuzz.sh
# A throwaway PostgreSQL server for the register, removed when the run ends; its tests fail
# rather than skip when it is missing.
pg_dir=$(mktemp -d)
stop_postgresql() { bash scripts/pg-cluster.sh stop "$pg_dir"; }
trap 'status=$?; stop_postgresql; finish "$status"' EXIT
start_postgresql() { TESSEL_TEST_POSTGRESQL=$(bash scripts/pg-cluster.sh start "$pg_dir"); }
stage "PostgreSQL server" start_postgresql
export TESSEL_TEST_POSTGRESQL TESSEL_REQUIRE_POSTGRESQL=1
# The main suite last, so that its summary closes the run.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
stage "test suite" ctest --test-dir "$build" --output-on-failure -j2

#!/usr/bin/env bash
# Cross-compiles the Qt-free layers and their tests for Windows with MinGW-w64, runs the tests
# under Wine, then identifies tessel-vreader through the Win32 serial code: Wine's COM7 is mapped
# to the virtual reader's pseudo-terminal.
# Usage: scripts/windows-tests.sh PATH-TO-LINUX-tessel-vreader
# TESSEL_TIMEOUT_FACTOR=N (a whole number, default 1) multiplies every test's time limit.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 2>&1
vreader=$(realpath "$1")
build=build/windows
com=7
factor=${TESSEL_TIMEOUT_FACTOR:-1}
# A test that ends in a few milliseconds may still wait long for its Wine process to exit when
# the machine is loaded: the time limit of a test without its own is three minutes at rest.
test_limit=$((180 * factor))

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE= \
    -DTESSEL_TIMEOUT_FACTOR="$factor"
cmake --build "$build" -j2

# A throwaway Wine prefix without Gecko, Mono or a display; one wine server kept for all runs.
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
unset DISPLAY
work=$(mktemp -d)
vreader_pid=""
cleanup() {
    [ -n "$vreader_pid" ] && kill -TERM "$vreader_pid" 2>/dev/null || true
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
[ -d "$WINEPREFIX/drive_c" ] || timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 ||
    { cat "$work/wineboot.log"; echo "wineboot failed"; exit 1; }
# wineboot leaves a short-lived server behind; a persistent one replaces it.
timeout 60 wineserver -w || true
timeout 60 wineserver -p >/dev/null 2>&1 </dev/null
# The first program in a new prefix starts slowly; ctest lists the tests with a short timeout.
timeout 120 wine "$build/bin/link_tests.exe" --gtest_list_tests >/dev/null 2>&1

# The card file test replaces a file by renaming over it, which only POSIX allows; the virtual
# reader's program is not built for Windows.
# Every failing test's output goes into the log, and once more at the end, run alone, so that
# the log's last lines name the failures and show whether they fail again on their own.
if ! ctest --test-dir "$build" --output-on-failure -j2 --timeout "$test_limit"; then
    failed=$(sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
    echo
    echo "FAILED under Wine: the failing tests again, one at a time:"
    ctest --test-dir "$build" --rerun-failed --output-on-failure -j1 --timeout "$test_limit" || true
    echo "FAILED under Wine: $failed"
    exit 1
fi

# End to end: the Win32 port code opens \\.\COM7, sets rates and timeouts and talks to the
# reader. The reader answers only at 19200 baud until asked for 115200, so the rate switch
# through SetCommState is part of it.
"$vreader" --card "$work/card.json" --baud 19200 --trace "$work/trace.jsonl" --link "$work/pty" \
    </dev/null >"$work/vreader.out" 2>"$work/vreader.err" &
vreader_pid=$!
for _ in $(seq 100); do [ -L "$work/pty" ] && break; sleep 0.1; done
[ -L "$work/pty" ] || { cat "$work/vreader.err"; echo "tessel-vreader made no pseudo-terminal"; exit 1; }
ln -sfn "$(readlink "$work/pty")" "$WINEPREFIX/dosdevices/com$com"

status=0
timeout 120 wine "$build/bin/tessel_com_probe.exe" "$com" >"$work/probe.out" 2>&1 || status=$?
cat "$work/probe.out"
[ "$status" -eq 0 ] || { echo "FAILED: Win32 identification at COM$com (status $status)"; exit 1; }
kill -TERM "$vreader_pid"
wait "$vreader_pid" || true
vreader_pid=""

grep '"dir":"reader"' "$work/trace.jsonl" | grep -q '"cmd":"00","data":"[0-9A-F]' ||
    { echo "FAILED: the reader never sent its identification"; exit 1; }
grep '"dir":"host"' "$work/trace.jsonl" | grep -q '"cmd":"01"' ||
    { echo "FAILED: no rate switch was asked for"; exit 1; }
last=$(grep '"dir":"host"' "$work/trace.jsonl" | tail -n 1)
echo "$last" | grep -q '"cmd":"03"' || { echo "FAILED: last command was not 03: $last"; exit 1; }
echo "Win32 serial link: reader identified at COM$com and closed"

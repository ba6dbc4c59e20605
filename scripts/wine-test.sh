#!/usr/bin/env bash
# Runs a Windows test program under Wine for CTest: wine-test.sh WINE PROGRAM [ARGUMENTS].
# On a loaded machine Wine now and then ends a program before it has run at all, with a failing
# status and not a line of output. Such a start is tried again, at most twice, and the log says
# so; a program that printed anything keeps its status, so a failing test still fails.
set -u
wine=$1
shift
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for start in 1 2 3; do
    "$wine" "$@" | tee "$out"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ] || [ -s "$out" ]; then
        exit "$status"
    fi
    echo "wine-test: $(basename "$1") ended with status $status before any output (start $start of 3)"
done
exit "$status"

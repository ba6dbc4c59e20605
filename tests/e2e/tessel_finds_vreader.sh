#!/usr/bin/env bash
# The built tessel against tessel-vreader on a pseudo-terminal: it finds the reader before its
# window shows, and SIGTERM ends it the ordinary way (exit status 0, closing command 0x03 sent).
set -euo pipefail
tessel=$1
vreader=$2
source "$(dirname "$0")/process_pair.sh"

mkfifo "$work/vreader.out"
"$vreader" --card "$work/card.json" --trace "$work/trace.jsonl" >"$work/vreader.out" \
    </dev/null &
vreader_pid=$!
exec 3<"$work/vreader.out"
read -r -t 20 pty <&3 || { echo "tessel-vreader printed no pseudo-terminal"; exit 1; }
printf '[ports]\nCOM1=%s\n' "$pty" >"$work/tessel.ini"

QT_QPA_PLATFORM=offscreen "$tessel" --settings "$work/tessel.ini" &
tessel_pid=$!

host_frames() { grep '"dir":"host"' "$work/trace.jsonl" 2>/dev/null || true; }
answered_identification() {
    grep '"dir":"reader"' "$work/trace.jsonl" 2>/dev/null | grep -q '"cmd":"00"'
}
for _ in $(seq 600); do
    answered_identification && break
    kill -0 "$tessel_pid" 2>/dev/null || { echo "tessel ended on its own"; exit 1; }
    sleep 0.1
done
answered_identification || { echo "the reader never answered the identification"; exit 1; }

kill -TERM "$tessel_pid"
status=0
for _ in $(seq 300); do
    kill -0 "$tessel_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$tessel_pid" 2>/dev/null; then
    echo "tessel did not end on SIGTERM"
    exit 1
fi
wait "$tessel_pid" || status=$?
tessel_pid=""
[ "$status" -eq 0 ] || { echo "tessel exited with status $status"; exit 1; }

last=$(host_frames | tail -n 1)
echo "$last" | grep -q '"cmd":"03"' || { echo "last command was not 03: $last"; exit 1; }
echo "found the reader and closed it"

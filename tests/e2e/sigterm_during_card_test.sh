#!/usr/bin/env bash
# The built tessel against tessel-vreader on a pseudo-terminal, clicked through Qt's VNC platform
# as an operator would: SIGTERM in the middle of the card test ends the operation at its next
# frame and the program within a second, with exit status 0 and the closing command 0x03 as the
# last frame the reader receives.
set -euo pipefail
tessel=$1
vreader=$2
vnc_input=$3
source "$(dirname "$0")/process_pair.sh"

# A clean level-3 card: the card test authenticates every sector with the transport key.
echo quit | "$vreader" --card "$work/card.json" >/dev/null
python3 - "$work/card.json" <<'PY'
import json, sys
card = json.load(open(sys.argv[1]))
card["securityLevel"] = 3
card["keys"] = {"%04X" % (0x4000 + n): "FF" * 16 for n in range(80)}
json.dump(card, open(sys.argv[1], "w"))
PY

mkfifo "$work/vreader.out"
"$vreader" --card "$work/card.json" --trace "$work/trace.jsonl" >"$work/vreader.out" </dev/null &
vreader_pid=$!
exec 3<"$work/vreader.out"
read -r -t 20 pty <&3 || { echo "tessel-vreader printed no pseudo-terminal"; exit 1; }
printf '[ports]\nCOM1=%s\n' "$pty" >"$work/tessel.ini"
mkdir -m 0700 "$work/home"

# Qt's VNC platform keeps its screen buffers to the end; a sanitized build is told so.
echo "leak:libqvnc.so" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
port=$((5900 + RANDOM % 90))
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM="vnc:size=800x600:port=$port" \
    "$tessel" --settings "$work/tessel.ini" >"$work/tessel.log" 2>&1 &
tessel_pid=$!

host_frames() { grep -c '"dir":"host"' "$work/trace.jsonl" 2>/dev/null || true; }
for _ in $(seq 600); do
    grep '"dir":"reader"' "$work/trace.jsonl" 2>/dev/null | grep -q '"cmd":"00"' && break
    kill -0 "$tessel_pid" 2>/dev/null || { cat "$work/tessel.log"; echo "tessel ended"; exit 1; }
    sleep 0.1
done
started=$(host_frames)

# The window stands centred on the 800x600 screen: the "Тест карты" tab, then its button.
python3 "$vnc_input" "$port" sleep:1 click:491,30 sleep:0.5 click:192,92
for _ in $(seq 300); do
    [ "$(host_frames)" -ge $((started + 60)) ] && break
    sleep 0.05
done
[ "$(host_frames)" -ge $((started + 60)) ] || { echo "the card test did not start"; exit 1; }

sent=$(date +%s%N)
kill -TERM "$tessel_pid"
status=0
wait "$tessel_pid" || status=$?
ended=$(date +%s%N)
tessel_pid=""
elapsed_ms=$(((ended - sent) / 1000000))
echo "tessel ended ${elapsed_ms} ms after SIGTERM, $(($(host_frames) - started)) frames into the card test"
[ "$status" -eq 0 ] || { cat "$work/tessel.log"; echo "tessel exited with status $status"; exit 1; }
[ "$elapsed_ms" -lt 1000 ] || { echo "tessel took ${elapsed_ms} ms to end"; exit 1; }

last=$(grep '"dir":"host"' "$work/trace.jsonl" | tail -n 1)
echo "$last" | grep -q '"cmd":"03"' || { echo "last command was not 03: $last"; exit 1; }
echo "stopped the card test and closed the reader"

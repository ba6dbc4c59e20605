#!/usr/bin/env bash
# Runs a program on an X server of its own (Xvfb), where xdotool's key presses reach the window
# as X11 delivers them: Ctrl with a letter carries the control character as its text.
set -euo pipefail
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log"; echo "FAILED: Xvfb ended"; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAILED: Xvfb gave no display"; exit 1; }
# Qt's X11 platform keeps a D-Bus connection buffer to the end; the leak check is for our code.
echo "leak:libdbus-1.so" >"$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb "$@"

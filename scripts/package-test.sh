#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and starts the installed tessel
# offscreen against the installed tessel-vreader. The program gets no option: it finds the
# reader through the package's /etc/tessel/tessel.ini, which a private mount namespace lays
# over the machine's /etc for this one process.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_SANITIZE=OFF \
    -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build" -j2
rm -f "$build"/tessel_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/tessel_*.deb)

work=$(mktemp -d)
vreader_pid=""
tessel_pid=""
cleanup() {
    [ -n "$tessel_pid" ] && kill -KILL "$tessel_pid" 2>/dev/null || true
    [ -n "$vreader_pid" ] && kill -TERM "$vreader_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

# What the package holds, and how.
dpkg-deb --contents "$deb" >"$work/contents"
for entry in ' ./usr/lib/tessel/tessel$' ' ./usr/lib/tessel/HELP.rtf$' \
             ' ./usr/bin/tessel -> ../lib/tessel/tessel$' ' ./usr/bin/tessel-vreader$' \
             ' ./usr/share/applications/tessel.desktop$' \
             ' ./usr/share/icons/hicolor/scalable/apps/tessel.svg$' \
             ' ./lib/udev/rules.d/70-tessel-reader.rules$'; do
    grep -q "$entry" "$work/contents" || fail "package lacks$entry"
done
grep -q '^-rw-r----- root/root .* ./etc/tessel/tessel.ini$' "$work/contents" ||
    fail "settings file not installed 0640: $(grep tessel.ini "$work/contents")"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "no Qt dependency computed"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q 'conffiles' || fail "no conffiles"

root=$work/root
dpkg-deb -x "$deb" "$root"

# The postinst, run in a private mount namespace whose /etc takes writes in memory: it creates
# the operators' group and hands them the settings file.
dpkg-deb -e "$deb" "$work/control"
mkdir -p "$work/etc-writes"
owner=$(unshare --mount --propagation private sh -c '
    mount -t tmpfs tmpfs "$2" && mkdir "$2/upper" "$2/work" &&
    mount -t overlay overlay -o "lowerdir=$1/etc:/etc,upperdir=$2/upper,workdir=$2/work" /etc &&
    sh "$3" configure >/dev/null && stat -c "%U:%G %a" /etc/tessel/tessel.ini' \
    sh "$root" "$work/etc-writes" "$work/control/postinst") || fail "postinst failed"
[ "$owner" = "root:tessel 640" ] || fail "settings file after postinst: $owner"

mkfifo "$work/vreader.out"
"$root/usr/bin/tessel-vreader" --card "$work/card.json" --trace "$work/trace.jsonl" \
    --link "$work/reader" </dev/null >"$work/vreader.out" 2>"$work/vreader.err" &
vreader_pid=$!
exec 3<"$work/vreader.out"
read -r -t 20 pty <&3 || fail "tessel-vreader printed no pseudo-terminal"
[ -L "$work/reader" ] || fail "tessel-vreader made no link to $pty"
printf '\n[ports]\nCOM1=%s\n' "$work/reader" >>"$root/etc/tessel/tessel.ini"

QT_QPA_PLATFORM=offscreen unshare --mount --propagation private sh -c \
    'mount -t overlay overlay -o "lowerdir=$1/etc:/etc" /etc && exec "$1/usr/bin/tessel"' \
    sh "$root" >"$work/tessel.log" 2>&1 &
tessel_pid=$!

answered() { grep '"dir":"reader"' "$work/trace.jsonl" 2>/dev/null | grep -q '"cmd":"00"'; }
for _ in $(seq 600); do
    answered && break
    kill -0 "$tessel_pid" 2>/dev/null || { cat "$work/tessel.log"; fail "tessel ended on its own"; }
    sleep 0.1
done
answered || { cat "$work/tessel.log"; fail "the installed tessel never identified the reader"; }

kill -TERM "$tessel_pid"
for _ in $(seq 300); do
    kill -0 "$tessel_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$tessel_pid" 2>/dev/null && fail "tessel did not end on SIGTERM"
status=0
wait "$tessel_pid" || status=$?
tessel_pid=""
[ "$status" -eq 0 ] || { cat "$work/tessel.log"; fail "tessel exited with status $status"; }
last=$(grep '"dir":"host"' "$work/trace.jsonl" | tail -n 1)
echo "$last" | grep -q '"cmd":"03"' || fail "last command was not 03: $last"
echo "package: installed tessel found tessel-vreader through /etc/tessel/tessel.ini and closed it"

# ==== An operator outside group tessel ==========================================================
# A throwaway user, made in a private mount namespace whose /etc takes writes in memory, starts
# the installed program. It cannot read /etc/tessel/tessel.ini, so it must say so (naming the
# group and the new login) and make no card with the built-in key: asked for a programming card
# on a clean card it refuses before any card command, while root, who can read the file, gets
# the card made. The reader is the virtual one, laid over /dev/ttyS0 for this namespace only,
# since the user cannot read the port map either. The clicks reach the program through Qt's VNC
# platform at the places of the controls in the window centred on an 800x600 screen (as Qt lays
# the window out on that platform).
"$root/usr/bin/tessel-vreader" --card "$work/fresh.json" </dev/null >/dev/null 2>&1 &
fresh_pid=$!
for _ in $(seq 100); do [ -s "$work/fresh.json" ] && break; sleep 0.1; done
kill -TERM "$fresh_pid"; wait "$fresh_pid" || true
python3 - "$work/fresh.json" "$work/clean.json" <<'PY'
import json, sys
card = json.load(open(sys.argv[1]))
card["securityLevel"] = 3  # a clean card: level 3, the transport key in every sector
card["keys"] = {"%04X" % (0x4000 + n): "FF" * 16 for n in range(80)}
json.dump(card, open(sys.argv[2], "w"))
PY
chmod 0755 "$work" "$root"
# The package's own settings file again, without the port entry of the run above.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/tessel/tessel.ini >"$root/etc/tessel/tessel.ini"
# $1: user to run as, $2: name of the run, $3...: what the operator does; PTY_MODE: the reader's
# device mode (group dialout); HOLD=1: another program of the user holds the reader's device
operator_test() {
    cp "$work/clean.json" "$work/$2.json"
    rm -f "$work/$2.trace" "$work/$2.link"
    mkfifo "$work/$2.out"
    "$root/usr/bin/tessel-vreader" --card "$work/$2.json" --trace "$work/$2.trace" \
        </dev/null >"$work/$2.out" 2>/dev/null &
    local reader=$! pty
    exec 4<"$work/$2.out"
    read -r -t 20 pty <&4 || fail "$2: tessel-vreader printed no pseudo-terminal"
    chgrp dialout "$pty" && chmod "${PTY_MODE:-0666}" "$pty"
    local port=$((5900 + RANDOM % 90)) user=$1 run=$2
    shift 2
    unshare --mount --propagation private sh -c '
        root=$1 work=$2 user=$3 pty=$4 port=$5 run=$6 input=$7
        mount -t tmpfs tmpfs "$work/$run.etc" && mkdir "$work/$run.etc/upper" "$work/$run.etc/work" &&
        mount -t overlay overlay \
            -o "lowerdir=$root/etc:/etc,upperdir=$work/$run.etc/upper,workdir=$work/$run.etc/work" /etc &&
        sh "$work/control/postinst" configure >/dev/null &&
        useradd --no-create-home --no-user-group --gid nogroup --shell /bin/sh tessel-probe &&
        mount --bind "$pty" /dev/ttyS0 || exit 90
        if [ "$user" = root ]; then as=""; else as="setpriv --reuid=$user --regid=nogroup --clear-groups"; fi
        home="$work/$run.home" && mkdir -m 0700 "$home" && chown "$user" "$home" || exit 91
        holder=""
        if [ -n "$HOLD" ]; then
            $as /usr/bin/python3 -c "import fcntl, os, termios, time
fd = os.open(\"/dev/ttyS0\", os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
time.sleep(60)" &
            holder=$!
            sleep 1
        fi
        HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM="vnc:size=800x600:port=$port" \
            $as "$root/usr/bin/tessel" >"$work/$run.log" 2>&1 &
        tessel=$!
        shift 7
        python3 "$input" "$port" "$@"
        kill -TERM "$tessel"; wait "$tessel"; status=$?
        [ -z "$holder" ] || kill -TERM "$holder"
        exit $status' \
        sh "$root" "$work" "$user" "$pty" "$port" "$run" "$PWD/scripts/vnc-input.py" "$@" ||
        { cat "$work/$run.log"; fail "$run: the run failed"; }
    kill -TERM "$reader"; wait "$reader" || true
    exec 4<&-
}
mkdir -p "$work/probe.etc" "$work/root.etc" "$work/ports.etc" "$work/busy.etc"
# The start message is dismissed with Enter; then the "Настройки" tab and the button. The
# refusal's box must then hold the window: the personalisation ("Инициализация карт" tab, its
# button) clicked next would send card commands if the button had been missed.
operator_test tessel-probe probe sleep:2 key:return sleep:2 click:397,28 click:399,455 sleep:2 \
    click:194,28 click:280,85 sleep:3
grep -q '/etc/tessel/tessel.ini cannot be read: Permission denied' "$work/probe.log" &&
    grep -q 'group tessel may read it' "$work/probe.log" && grep -q 'log in again' "$work/probe.log" ||
    { cat "$work/probe.log"; fail "the user outside group tessel was not told why the key is missing"; }
grep '"dir":"host"' "$work/probe.trace" | grep -q '"cmd":"00"' ||
    fail "the user outside group tessel never reached the reader"
grep -q '"card"' "$work/probe.trace" && fail "a card command was sent without the programming key"
cmp -s <(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["keys"])' "$work/clean.json") \
    <(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["keys"])' "$work/probe.json") ||
    fail "the card's keys changed without the programming key"

# A reader the user may not open is named with the group to join.
PTY_MODE=0660 operator_test tessel-probe ports sleep:2 key:return sleep:3
grep -q '^/dev/ttyS0: permission denied. Ask to be added to group dialout, then log in again' \
    "$work/ports.log" || { cat "$work/ports.log"; fail "the refused port was not named with its group"; }
# A reader another program holds is named with that program, as far as /proc shows it.
HOLD=1 operator_test tessel-probe busy sleep:2 key:return sleep:3
grep -q '^/dev/ttyS0: busy, in use by another program (.*held by python3 (process [0-9]*))' \
    "$work/busy.log" || { cat "$work/busy.log"; fail "the busy port was not named with its holder"; }

operator_test root root sleep:3 click:397,28 click:399,455 sleep:4
python3 - "$work/root.json" <<'PY' || {
import json, sys
keys = json.load(open(sys.argv[1]))["keys"]
sys.exit(0 if keys["4002"] == keys["4003"] != "FF" * 16 else 1)
PY
    cat "$work/root.log"; grep -o '"cmd":"..","data":"[^"]\{0,8\}[^"]*","dir":"host"' "$work/root.trace" | cut -c1-40 | uniq -c
    fail "root's click made no programming card: the test does not reach the button"
}
echo "package: a user outside group tessel is told why and makes no card without the programming key"

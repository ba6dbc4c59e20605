#!/usr/bin/env bash
# Builds the Debian package and checks it the way a Debian machine meets it: lintian (no error,
# no warning that is not overridden with its reason), the AppStream and desktop files validated,
# then installed on this machine, started offscreen against the installed tessel-vreader through
# /etc/tessel/tessel.ini, started again by a throwaway user outside group tessel (and by root)
# through Qt's VNC platform, and purged. Installing needs root (CI runs as root on a fresh
# Debian).
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "FAILED: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "the package test installs and purges a package: run it as root"
if dpkg-query -W -f='${Status}' tessel 2>/dev/null | grep -q ' installed$'; then
    fail "tessel is installed on this machine; the test installs and purges its own"
fi

build=build/package
# Debian's build flags, hardening included, as a Debian build sets them; with debug information,
# which the package build splits off into tessel-dbgsym.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE=OFF \
    -DTESSEL_TESTS=OFF -DTESSEL_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/tessel_*.deb "$build"/tessel-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB)
deb=$(realpath "$build"/tessel_*.deb)
ddeb=$(realpath "$build"/tessel-dbgsym_*.ddeb)
version=$(dpkg-deb --field "$deb" Version)

work=$(mktemp -d)
vreader_pid=""
tessel_pid=""
operator_reader=""
installed=""
# apt waits for the package database when another installation holds it.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300)
cleanup() {
    [ -n "$tessel_pid" ] && kill -KILL "$tessel_pid" 2>/dev/null || true
    [ -n "$vreader_pid" ] && kill -TERM "$vreader_pid" 2>/dev/null || true
    [ -n "$operator_reader" ] && kill -TERM "$operator_reader" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$installed" ] && "${apt[@]}" purge tessel >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, and how.
dpkg-deb --contents "$deb" >"$work/contents"
for entry in ' ./usr/lib/tessel/tessel$' ' ./usr/lib/tessel/HELP.rtf$' \
             ' ./usr/lib/tessel/HELP.en.rtf$' \
             ' ./usr/bin/tessel -> ../lib/tessel/tessel$' ' ./usr/bin/tessel-vreader$' \
             ' ./usr/share/applications/tessel.desktop$' \
             ' ./usr/share/icons/hicolor/scalable/apps/tessel.svg$' \
             ' ./usr/share/metainfo/io.github.tessel.Tessel.metainfo.xml$' \
             ' ./usr/share/man/man1/tessel.1.gz$' ' ./usr/share/man/man1/tessel-vreader.1.gz$' \
             ' ./usr/share/man/man5/tessel.ini.5.gz$' ' ./usr/share/doc/tessel/admin-guide.md$' \
             ' ./usr/share/doc/tessel/copyright$' ' ./usr/share/doc/tessel/changelog.gz$' \
             ' ./usr/share/doc/tessel/README.md$' ' ./usr/share/doc/tessel/vreader.md$' \
             ' ./usr/share/doc/tessel/examples/71-tessel-reader-local.rules$' \
             ' ./usr/share/lintian/overrides/tessel$' \
             ' ./lib/udev/rules.d/70-tessel-reader.rules$'; do
    grep -q "$entry" "$work/contents" || fail "package lacks$entry"
done
grep -q '^-rw-r----- root/root .* ./etc/tessel/tessel.ini$' "$work/contents" ||
    fail "settings file not installed 0640: $(grep tessel.ini "$work/contents")"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "no Qt dependency computed"
dpkg-deb --field "$deb" Depends | grep -q 'qt6-translations-l10n' ||
    fail "no dependency on Qt's translations, which the dialogs' texts come from"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q 'conffiles' || fail "no conffiles"
# Both programs' symbols went to the debug package, found by their build ids.
debug_files=$(dpkg-deb --contents "$ddeb" | grep -c '/usr/lib/debug/\.build-id/.*\.debug$' || true)
[ "$debug_files" -eq 2 ] || fail "tessel-dbgsym holds $debug_files debug files instead of 2"

# lintian, on both packages: the whole report is shown; an error or a warning fails the test.
lintian --fail-on error,warning --info --display-info "$deb" "$ddeb" | tee "$work/lintian" ||
    fail "lintian found errors or warnings"
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/io.github.tessel.Tessel.metainfo.xml" ||
    fail "appstreamcli refused the metainfo"
desktop-file-validate "$work/root/usr/share/applications/tessel.desktop" ||
    fail "desktop-file-validate refused the desktop file"

# Installed as an operator's administrator would, dependencies from the archive.
installed=yes
"${apt[@]}" install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get could not install $deb"; }
getent group tessel >/dev/null || fail "the postinst created no group tessel"
owner=$(stat -c '%U:%G %a' /etc/tessel/tessel.ini)
[ "$owner" = "root:tessel 640" ] || fail "settings file after installation: $owner"
owner=$(stat -c '%U:%G %a' /var/lib/tessel)
[ "$owner" = "root:tessel 2770" ] || fail "register folder after installation: $owner"
[ "$(man -w tessel)" = /usr/share/man/man1/tessel.1.gz ] || fail "man does not find tessel(1)"
[ "$(man -w tessel.ini)" = /usr/share/man/man5/tessel.ini.5.gz ] ||
    fail "man does not find tessel.ini(5)"
# The package's README points to the administrator's guide; the developers' README stays behind.
grep -q 'admin-guide.md' /usr/share/doc/tessel/README.md || fail "the package's README names no guide"
MANPAGER=cat MANWIDTH=80 man tessel-vreader | grep -q '^COMMANDS' || fail "man tessel-vreader"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY tessel --version)" = "tessel $version" ] ||
    fail "tessel --version does not give $version"
[ "$(tessel-vreader --version)" = "tessel-vreader $version" ] ||
    fail "tessel-vreader --version does not give $version"

# The installed tessel gets no option: it finds the reader through /etc/tessel/tessel.ini.
mkfifo "$work/vreader.out"
tessel-vreader --card "$work/card.json" --trace "$work/trace.jsonl" --link "$work/reader" \
    </dev/null >"$work/vreader.out" 2>"$work/vreader.err" &
vreader_pid=$!
exec 3<"$work/vreader.out"
read -r -t 20 pty <&3 || fail "tessel-vreader printed no pseudo-terminal"
[ -L "$work/reader" ] || fail "tessel-vreader made no link to $pty"
printf '\n[ports]\nCOM1=%s\n' "$work/reader" >>/etc/tessel/tessel.ini

QT_QPA_PLATFORM=offscreen tessel >"$work/tessel.log" 2>&1 &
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
# The register of the installed program, in the operators' group's folder.
[ "$(stat -c '%G %a' /var/lib/tessel/register.sqlite 2>/dev/null)" = "tessel 660" ] ||
    fail "the installed tessel made no register in /var/lib/tessel"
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
tessel-vreader --card "$work/fresh.json" </dev/null >/dev/null 2>&1 &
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
chmod 0755 "$work"
# The package's own settings file again, without the port entry of the run above; writing into
# it keeps the owner and mode that the postinst gave it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/tessel/tessel.ini >/etc/tessel/tessel.ini
# $1: user to run as, $2: name of the run, $3...: what the operator does; PTY_MODE: the reader's
# device mode (group dialout); HOLD=1: another program of the user holds the reader's device
operator_test() {
    cp "$work/clean.json" "$work/$2.json"
    rm -f "$work/$2.trace" "$work/$2.link"
    mkfifo "$work/$2.out"
    tessel-vreader --card "$work/$2.json" --trace "$work/$2.trace" \
        </dev/null >"$work/$2.out" 2>/dev/null &
    operator_reader=$!
    local pty
    exec 4<"$work/$2.out"
    read -r -t 20 pty <&4 || fail "$2: tessel-vreader printed no pseudo-terminal"
    chgrp dialout "$pty" && chmod "${PTY_MODE:-0666}" "$pty"
    local port=$((5900 + RANDOM % 90)) user=$1 run=$2
    shift 2
    unshare --mount --propagation private sh -c '
        work=$1 user=$2 pty=$3 port=$4 run=$5 input=$6
        mount -t tmpfs tmpfs "$work/$run.etc" && mkdir "$work/$run.etc/upper" "$work/$run.etc/work" &&
        mount -t overlay overlay \
            -o "lowerdir=/etc,upperdir=$work/$run.etc/upper,workdir=$work/$run.etc/work" /etc &&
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
            LC_ALL=C.UTF-8 LANGUAGE= $as /usr/bin/tessel >"$work/$run.log" 2>&1 &
        tessel=$!
        shift 6
        python3 "$input" "$port" "$@"
        kill -TERM "$tessel"; wait "$tessel"; status=$?
        [ -z "$holder" ] || kill -TERM "$holder"
        exit $status' \
        sh "$work" "$user" "$pty" "$port" "$run" "$PWD/scripts/vnc-input.py" "$@" ||
        { cat "$work/$run.log"; fail "$run: the run failed"; }
    kill -TERM "$operator_reader"; wait "$operator_reader" || true
    operator_reader=""
    exec 4<&-
}
mkdir -p "$work/probe.etc" "$work/root.etc" "$work/ports.etc" "$work/busy.etc"
# The start messages (the key, then the register in the group's folder) are dismissed with Enter;
# then the "Настройки" tab and the button. The
# refusal's box must then hold the window: the personalisation ("Инициализация карт" tab, its
# button) clicked next would send card commands if the button had been missed.
operator_test tessel-probe probe sleep:2 key:return sleep:2 key:return sleep:2 click:397,28 click:399,491 sleep:2 \
    click:194,28 click:280,85 sleep:3
grep -q '/etc/tessel/tessel.ini cannot be read: Permission denied' "$work/probe.log" &&
    grep -q 'group tessel may read it' "$work/probe.log" && grep -q 'log in again' "$work/probe.log" ||
    { cat "$work/probe.log"; fail "the user outside group tessel was not told why the key is missing"; }
grep -q '^Реестр карт недоступен' "$work/probe.log" ||
    { cat "$work/probe.log"; fail "the user outside group tessel was not told the register is closed to them"; }
grep '"dir":"host"' "$work/probe.trace" | grep -q '"cmd":"00"' ||
    fail "the user outside group tessel never reached the reader"
grep -q '"card"' "$work/probe.trace" && fail "a card command was sent without the programming key"
cmp -s <(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["keys"])' "$work/clean.json") \
    <(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["keys"])' "$work/probe.json") ||
    fail "the card's keys changed without the programming key"

# A reader the user may not open is named with the group to join.
PTY_MODE=0660 operator_test tessel-probe ports sleep:2 key:return sleep:2 key:return sleep:3
grep -q '^/dev/ttyS0: нет доступа. Попросите администратора добавить вас в группу dialout, затем войдите в систему заново' \
    "$work/ports.log" || { cat "$work/ports.log"; fail "the refused port was not named with its group"; }
# A reader another program holds is named with that program, as far as /proc shows it.
HOLD=1 operator_test tessel-probe busy sleep:2 key:return sleep:2 key:return sleep:3
grep -q '^/dev/ttyS0: порт занят другой программой (.*held by python3 (process [0-9]*))' \
    "$work/busy.log" || { cat "$work/busy.log"; fail "the busy port was not named with its holder"; }

operator_test root root sleep:3 click:397,28 click:399,491 sleep:4
python3 - "$work/root.json" <<'PY' || {
import json, sys
keys = json.load(open(sys.argv[1]))["keys"]
sys.exit(0 if keys["4002"] == keys["4003"] != "FF" * 16 else 1)
PY
    cat "$work/root.log"; grep -o '"cmd":"..","data":"[^"]\{0,8\}[^"]*","dir":"host"' "$work/root.trace" | cut -c1-40 | uniq -c
    fail "root's click made no programming card: the test does not reach the button"
}
echo "package: a user outside group tessel is told why and makes no card without the programming key"

# Purged, nothing of it stays but the operators' group (a system group is never removed) and
# the register in /var/lib/tessel: the record of the installation's cards outlives the program.
"${apt[@]}" purge tessel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purging failed"; }
installed=""
for path in /etc/tessel /usr/lib/tessel /usr/bin/tessel /usr/share/doc/tessel \
            /lib/udev/rules.d/70-tessel-reader.rules; do
    [ ! -e "$path" ] || fail "$path is still there after the purge"
done
echo "package: lintian clean, installed, found tessel-vreader through /etc/tessel/tessel.ini, purged"

#!/usr/bin/env bash
# Builds the Debian package and checks it the way a Debian machine meets it: lintian (no error,
# no warning that is not overridden with its reason), the AppStream and desktop files validated,
# then installed on this machine, started offscreen against the installed tessel-vreader through
# /etc/tessel/tessel.ini, and purged. Installing needs root (CI runs as root on a fresh Debian).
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
cmake --build "$build" -j2
rm -f "$build"/tessel_*.deb "$build"/tessel-dbgsym_*.ddeb
(cd "$build" && cpack -G DEB)
deb=$(realpath "$build"/tessel_*.deb)
ddeb=$(realpath "$build"/tessel-dbgsym_*.ddeb)
version=$(dpkg-deb --field "$deb" Version)

work=$(mktemp -d)
vreader_pid=""
tessel_pid=""
installed=""
# apt waits for the package database when another installation holds it.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=300)
cleanup() {
    [ -n "$tessel_pid" ] && kill -KILL "$tessel_pid" 2>/dev/null || true
    [ -n "$vreader_pid" ] && kill -TERM "$vreader_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [ -n "$installed" ] && "${apt[@]}" purge tessel >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, and how.
dpkg-deb --contents "$deb" >"$work/contents"
for entry in ' ./usr/lib/tessel/tessel$' ' ./usr/lib/tessel/HELP.rtf$' \
             ' ./usr/bin/tessel -> ../lib/tessel/tessel$' ' ./usr/bin/tessel-vreader$' \
             ' ./usr/share/applications/tessel.desktop$' \
             ' ./usr/share/icons/hicolor/scalable/apps/tessel.svg$' \
             ' ./usr/share/metainfo/io.github.tessel.Tessel.metainfo.xml$' \
             ' ./usr/share/man/man1/tessel.1.gz$' ' ./usr/share/man/man1/tessel-vreader.1.gz$' \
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
[ "$(man -w tessel)" = /usr/share/man/man1/tessel.1.gz ] || fail "man does not find tessel(1)"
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

# Purged, nothing of it stays but the operators' group (a system group is never removed).
"${apt[@]}" purge tessel >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "purging failed"; }
installed=""
for path in /etc/tessel /usr/lib/tessel /usr/bin/tessel /usr/share/doc/tessel \
            /lib/udev/rules.d/70-tessel-reader.rules; do
    [ ! -e "$path" ] || fail "$path is still there after the purge"
done
echo "package: lintian clean, installed, found tessel-vreader through /etc/tessel/tessel.ini, purged"

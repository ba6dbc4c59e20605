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

# The postinst, run in a private mount namespace whose /etc and /var/lib take writes in memory:
# it creates the operators' group and hands them the settings file and the register's folder.
dpkg-deb -e "$deb" "$work/control"
mkdir -p "$work/etc-writes"
owner=$(unshare --mount --propagation private sh -c '
    mount -t tmpfs tmpfs "$2" && mkdir "$2/upper" "$2/work" "$2/var-upper" "$2/var-work" &&
    mount -t overlay overlay -o "lowerdir=$1/etc:/etc,upperdir=$2/upper,workdir=$2/work" /etc &&
    mount -t overlay overlay -o "lowerdir=/var/lib,upperdir=$2/var-upper,workdir=$2/var-work" \
        /var/lib &&
    sh "$3" configure >/dev/null &&
    stat -c "%U:%G %a" /etc/tessel/tessel.ini /var/lib/tessel | tr "\n" " "' \
    sh "$root" "$work/etc-writes" "$work/control/postinst") || fail "postinst failed"
[ "$owner" = "root:tessel 640 root:tessel 2770 " ] ||
    fail "settings file and register folder after postinst: $owner"

mkfifo "$work/vreader.out"
"$root/usr/bin/tessel-vreader" --card "$work/card.json" --trace "$work/trace.jsonl" \
    --link "$work/reader" </dev/null >"$work/vreader.out" 2>"$work/vreader.err" &
vreader_pid=$!
exec 3<"$work/vreader.out"
read -r -t 20 pty <&3 || fail "tessel-vreader printed no pseudo-terminal"
[ -L "$work/reader" ] || fail "tessel-vreader made no link to $pty"
printf '\n[ports]\nCOM1=%s\n' "$work/reader" >>"$root/etc/tessel/tessel.ini"
# The register in the scratch folder instead of the machine's /var/lib/tessel.
printf '[register]\ndatabase=%s\n' "$work/register.sqlite" >>"$root/etc/tessel/tessel.ini"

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
[ -s "$work/register.sqlite" ] || fail "the installed tessel opened no register"
echo "package: installed tessel found tessel-vreader through /etc/tessel/tessel.ini and closed it"

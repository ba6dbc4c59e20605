# Sourced by the end-to-end scripts: a scratch folder and the two programs' process ids, all
# removed on exit whatever the script's outcome.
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

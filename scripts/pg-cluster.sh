#!/usr/bin/env bash
# A throwaway PostgreSQL server for the register tests, on a unix socket only, run by an
# unprivileged user (nobody when called as root, else the caller).
#   pg-cluster.sh start DIR   creates DIR/data, starts the server, prints the register URL
#   pg-cluster.sh stop DIR    stops it and removes DIR
#   pg-cluster.sh crash DIR   stops it at once, as a failing server does (pg_ctl -m immediate)
#   pg-cluster.sh resume DIR  starts it again on its data after a crash
# PG_LISTEN=127.0.0.1 at start makes it listen on that address too, at the same port.
set -euo pipefail
command=${1:?start or stop}
dir=${2:?folder}
bin=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)}
port=${PG_PORT:-$(cat "$dir/port" 2>/dev/null || echo 55432)}
listen=${PG_LISTEN:-$(cat "$dir/listen" 2>/dev/null || true)}

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    as_owner=(runuser -u nobody --)
fi

run_server() {
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
        -o "-c listen_addresses='$listen' -k $dir/socket -p $port -c fsync=off" start
}

case "$command" in
start)
    mkdir -p "$dir"
    [ ${#as_owner[@]} -eq 0 ] || chown nobody: "$dir"
    "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U tessel -A trust --no-sync -E UTF8 \
        --locale=C >"$dir/initdb.log"
    mkdir -p "$dir/socket"
    [ ${#as_owner[@]} -eq 0 ] || chown nobody: "$dir/socket"
    echo "$port" >"$dir/port"
    echo "$listen" >"$dir/listen"
    run_server
    # The URL the tests use: the socket folder percent-encoded as the host.
    socket=$(printf '%s' "$dir/socket" | sed 's|/|%2F|g')
    echo "postgresql://tessel@$socket:$port/postgres"
    ;;
crash)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -w -s -m immediate stop
    ;;
resume)
    run_server
    ;;
stop)
    if [ -d "$dir/data" ]; then
        "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -w -s -m fast stop || true
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start|stop|crash|resume DIR" >&2
    exit 2
    ;;
esac

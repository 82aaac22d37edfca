#!/usr/bin/env bash
# The throwaway PostgreSQL server of one test run: start STATE, stop STATE (for good), restart,
# pause (stopped a while) and resume STATE. It lives
# in a temporary folder (its data, its log and its socket; no TCP port), runs with fsync off, and
# trusts every local connection. initdb refuses root, so under root the server runs as nobody.
# STATE/dir names the folder for the tests (tests/support/PgServer); STATE/none says that this
# machine has no server to start, which skips the server's tests, except under CI, which installs
# one (scripts/deps.sh) and fails without it.
set -euo pipefail
command=$1
state=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

stop() {
    [ -f "$state/dir" ] || { rm -rf "$state"; return 0; }
    local dir
    dir=$(cat "$state/dir")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$state"
}

case $command in
start)
    if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
        if [ "${CI:-}" = true ]; then
            echo "no PostgreSQL server is installed (/usr/lib/postgresql/*/bin/initdb): install postgresql" >&2
            exit 1
        fi
        echo "no PostgreSQL server is installed: the tests on a server are skipped"
        rm -rf "$state"
        mkdir -p "$state"
        touch "$state/none"
        exit 0
    fi
    stop
    mkdir -p "$state"
    dir=$(mktemp -d /tmp/kestran-pg.XXXXXX)
    [ "$(id -u)" -ne 0 ] || chown nobody "$dir"
    chmod 0755 "$dir"
    as_owner "$bindir/initdb" --no-sync -A trust -U kestran -E UTF8 --locale=C -D "$dir/data" >"$dir/initdb.log" 2>&1 ||
        { cat "$dir/initdb.log" >&2; exit 1; }
    # In its settings file, so that a resume starts it alike. Tests need no durability; a
    # benchmark set against the records file (which syncs every commit) does:
    # KESTRAN_PG_DURABLE=1 keeps the server's own syncing.
    speed=("fsync = off" "full_page_writes = off")
    [ "${KESTRAN_PG_DURABLE:-}" != 1 ] || speed=()
    printf "%s\n" "${speed[@]}" "listen_addresses = ''" \
        "unix_socket_directories = '$dir'" "max_connections = 200" | as_owner tee -a "$dir/data/postgresql.conf" >/dev/null
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 start >/dev/null || { cat "$dir/log" >&2; exit 1; }
    echo "$dir" >"$state/dir"
    chmod -R a+rX "$state"
    ;;
restart)
    dir=$(cat "$state/dir")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -m fast -w -t 60 restart >/dev/null
    ;;
pause)
    dir=$(cat "$state/dir")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
resume)
    dir=$(cat "$state/dir")
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 60 start >/dev/null
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop|restart|pause|resume STATE" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Starts the program on its records file, after the setup has checked that file. The setup makes
# the file only on this account's first start on this machine: later, a missing file is a drive
# or share that is not mounted, or a file someone moved, and the program itself says so when it
# cannot open it; a new, empty file would only hide the office's records.
# Usage: start.sh KESTRAN KESTRAN-ADMIN (run.sh passes the programs it built).
set -uo pipefail
program=$1
tool=$2
records=/mnt/d/Kestranwork/kestran.mdb
state=${XDG_STATE_HOME:-${HOME:-/nonexistent}/.local/state}/kestran
marker=$state/records-file-seen

create=()
[ -e "$marker" ] || create=(--create)
if "$tool" setup "${create[@]}"; then
    # Warnings (a mode a file system would not take, a file another copy holds busy) leave the
    # file usable: the program starts.
    mkdir -p "$state" 2>/dev/null && touch "$marker" 2>/dev/null ||
        echo "kestran: cannot note the first start in $marker: the next start may make a records file again" >&2
elif [ -e "$records" ] || [ -L "$records" ]; then
    echo "kestran: not started: the records file is not safe to use as it is (see above)" >&2
    exit 1
else
    echo "kestran: starting without a records file; the program says so when it needs it" >&2
fi
exec "$program"

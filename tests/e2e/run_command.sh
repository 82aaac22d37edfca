#!/usr/bin/env bash
# The README's run command, run as a new user runs it: ./run.sh in a fresh copy of the tree, on a
# machine whose /mnt holds nothing of the program's yet. It builds, makes the records file on
# this first start, and the log-in screen shows. The account is an ordinary one unless the
# caller is root; the copy is the caller's, so that a second run over the same copy reuses the
# build.
# Usage: run_command.sh COPY   (a fresh copy of the tree, for example from fresh_copy.sh)
set -u
source "$(dirname "$0")/lib.sh"
# Who runs the test, before the namespaces make this account root inside them.
export KESTRAN_CALLER_UID=${KESTRAN_CALLER_UID:-$(id -u)} KESTRAN_CALLER_GID=${KESTRAN_CALLER_GID:-$(id -g)}
private_mnt "$0" "$@"
copy=$1
work=$(mktemp -d)
trap 'stop_display; umount /mnt 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/mnt"
mount --bind "$work/mnt" /mnt || { echo "cannot put a folder over /mnt"; exit 1; }
export XDG_STATE_HOME=$work/state
log=$work/log

# The namespaces make this account root inside them: an ordinary caller is given its own account
# back for the run command, with /mnt closed to it as a real machine's is.
as_caller=()
if [ "$KESTRAN_CALLER_UID" -ne 0 ]; then
    as_caller=(unshare --user --map-user="$KESTRAN_CALLER_UID" --map-group="$KESTRAN_CALLER_GID")
    chmod 0555 "$work/mnt"
fi

start_display || exit 1
(cd "$copy" && exec "${as_caller[@]}" ./run.sh) >"$log" 2>&1 &
APP_PID=$!
# The build comes first: a fresh copy on two cores takes minutes.
shown=no
for n in $(seq 1 $((40 * 60 * 10))); do
    if xdotool search --onlyvisible --name '^Form[12]$' >/dev/null 2>&1; then shown=yes; break; fi
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.1
done
[ "$shown" = yes ] || { echo "the run command showed no screen"; report "$log"; exit 1; }
wait_for_window Form2 15 || { echo "no log-in screen after the splash"; report "$log"; exit 1; }
grep -q ': warning:' "$log" && { echo "the build printed warnings:"; grep ': warning:' "$log"; exit 1; }
if [ "$KESTRAN_CALLER_UID" -eq 0 ]; then
    [ -f /mnt/d/Kestranwork/kestran.mdb ] || { echo "the first start made no records file"; report "$log"; exit 1; }
else
    # An ordinary account cannot make the folder: it is told the line an administrator runs.
    grep -q 'sudo install -d -o' "$log" || { echo "no line for the administrator"; report "$log"; exit 1; }
fi
echo "1 passed, 0 failed"

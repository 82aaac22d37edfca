#!/usr/bin/env bash
# The run command's start (scripts/start.sh) on a machine where the test is not root: the records
# file is made on the first start only. A later start with the file gone, or a first start while
# the drive /etc/fstab lists for it is not mounted, makes no file, and the program itself says it
# cannot open one. A folder every account can write to, or a link in place of the file, stops
# the start; a file another copy holds busy does not.
# Usage: first_start.sh START KESTRAN KESTRAN-ADMIN
set -u
source "$(dirname "$0")/lib.sh"
private_mnt "$0" "$@"
start=$1
program=$2
tool=$3
work=$(mktemp -d)
trap 'stop_display; umount /etc/fstab 2>/dev/null; umount /mnt 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/mnt"
mount --bind "$work/mnt" /mnt || { echo "cannot put a folder over /mnt"; exit 1; }
export XDG_STATE_HOME=$work/state
folder=/mnt/d/Kestranwork
records=$folder/kestran.mdb
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# A stand-in for the program that only notes that it was started.
stub=$work/program
printf '#!/bin/sh\ntouch "%s/started"\n' "$work" >"$stub"
chmod +x "$stub"
# True when the stand-in was started since the last call.
started() { [ -e "$work/started" ] && rm "$work/started"; }
# The start with the stand-in; its output in $work/out, its status in $status.
start_stub() { bash "$start" "$stub" "$tool" >"$work/out" 2>&1; status=$?; }
said() { grep -qF -- "$1" "$work/out"; }
first_start_again() { rm -rf "$XDG_STATE_HOME" /mnt/d; }

# The real program, started as the run command starts it: with no records file its login screen
# says at once, before anyone types, that it cannot open the database.
missing_file_box() {
    bash "$start" "$program" "$tool" >"$work/log" 2>&1 &
    APP_PID=$!
    wait_for_window Form2 20 || { fail "$1: no login screen"; report "$work/log"; return; }
    wait_for_window "Database Error" 10 || fail "$1: no box saying the program cannot open the records file"
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
    APP_PID=
}

start_display || exit 1

# The first start makes the folder and the file, for the office's group.
start_stub
[ "$status" -eq 0 ] && started || fail "the first start did not start the program: $(cat "$work/out")"
[ -f "$records" ] || fail "the first start made no records file"
[ "$(stat -c %a "$folder" 2>/dev/null)" = 2770 ] || fail "the new folder's mode is $(stat -c %a "$folder")"
[ "$(stat -c %a "$records" 2>/dev/null)" = 660 ] || fail "the new file's mode is $(stat -c %a "$records")"

# A second start with the file gone makes none: the program says it cannot open it.
rm "$records"
start_stub
[ "$status" -eq 0 ] && started || fail "the second start did not start the program: $(cat "$work/out")"
[ -e "$records" ] && fail "the second start made a records file"
missing_file_box "a second start without the file"

# A first start while /mnt/d, which /etc/fstab lists, is not mounted makes nothing there.
first_start_again
printf '/dev/disk/by-label/OFFICE /mnt/d ntfs noauto 0 0\n' >"$work/fstab"
mount --bind "$work/fstab" /etc/fstab || { echo "cannot put a file over /etc/fstab"; exit 1; }
start_stub
[ "$status" -eq 0 ] && started || fail "the start on an unmounted drive did not start the program"
said "/mnt/d, which /etc/fstab lists as a mount point but which is not mounted" || fail "nothing said of the drive: $(cat "$work/out")"
[ -e /mnt/d ] && fail "the start made $(find /mnt/d) on a drive that is not mounted"
missing_file_box "a first start on an unmounted drive"
[ -e /mnt/d ] && fail "the program's start made $(find /mnt/d) on a drive that is not mounted"
umount /etc/fstab

# A file another copy holds busy: the setup only warns, and the program starts.
first_start_again
start_stub
started || fail "no first start: $(cat "$work/out")"
(echo "BEGIN EXCLUSIVE; SELECT 'locked';"; sleep 8; echo "ROLLBACK;") | sqlite3 "$records" >"$work/lock" &
holder=$!
for n in $(seq 1 50); do grep -q locked "$work/lock" && break; sleep 0.1; done
start_stub
[ "$status" -eq 0 ] && started || fail "a busy file stopped the start: $(cat "$work/out")"
said "is busy" || fail "nothing said of the busy file: $(cat "$work/out")"
wait "$holder"

# A folder every account can write to, or a link in place of the file, stops the start.
chmod 0777 "$folder"
start_stub
[ "$status" -ne 0 ] && ! started || fail "the start went on in a folder every account can write to"
said "chmod o-w $folder" || fail "no command to mend the folder: $(cat "$work/out")"
chmod 2770 "$folder"
mv "$records" "$work/moved.mdb" && ln -s "$work/moved.mdb" "$records"
start_stub
[ "$status" -ne 0 ] && ! started || fail "the start went on through a link in place of the file"
said "is a symbolic link" || fail "nothing said of the link: $(cat "$work/out")"

[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"

#!/usr/bin/env bash
# The real program is sent SIGTERM (as a shutdown or a log-out sends it) while a name typed into
# the student list is still in its cell: the name is in the records file afterwards, and the
# program has ended in order.
# Usage: list_sigterm.sh KESTRAN KESTRAN-ADMIN. The program opens its fixed path below /mnt, so
# the test runs in namespaces of its own with a temporary folder over /mnt.
set -u
source "$(dirname "$0")/lib.sh"
private_mnt "$0" "$@"
new_records "$2"
sqlite3 "$records" "INSERT INTO student (Name, Course) VALUES ('Ann', 'Art'), ('Bob', 'Law')" ||
    { echo "cannot add students"; exit 1; }
start_display || exit 1

log=$(mktemp -p "$work")
# The program ends on its own here; in the sanitized test build its leak check runs then.
LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp:${LSAN_OPTIONS:-}" "$1" >"$log" 2>&1 &
APP_PID=$!

window Form2 && click 888 546                       # SIGN UP
window Form11
fill 376 380 clerk
fill 376 476 Kestrel-Secret-1
click 276 585 && dismiss "Record Saved"
click 508 585                                       # Back
window Form2
fill 784 292 clerk
fill 784 396 Kestrel-Secret-1
click 704 546 && dismiss Success                    # LOG IN
window Form4 && click 416 604                       # All Student Record
window Form7
# Into the grid, on to the first student's name, and type over it; the cell stays open.
xdotool key Tab Right
sleep 0.2
xdotool type --delay 20 Zebulon
sleep 0.5
grep -q Zebulon "$records" && fail "written before the signal"

kill -TERM "$APP_PID"
for n in $(seq 1 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
wait "$APP_PID"
status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q "ending on Terminated" "$log" || fail "no word of the signal on standard error"
name=$(sqlite3 "$records" "SELECT Name FROM student WHERE Course = 'Art'")
case $name in
    *Zebulon*) ;;
    *) fail "the typed name is not in the file: $name" ;;
esac
[ "$(sqlite3 "$records" "SELECT Name FROM student WHERE Course = 'Law'")" = Bob ] || fail "another row changed"
echo "1 passed, 0 failed"

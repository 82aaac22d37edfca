#!/usr/bin/env bash
# The real program is sent SIGTERM (as a shutdown or a log-out sends it) while a name typed into
# the student list is still in its cell: the name is in the records file afterwards, and the
# program has ended in order. Then again while another copy holds the records file: the name is
# kept in a file of the account's own, and the next opening of the list puts it back, to be saved.
# Usage: list_sigterm.sh KESTRAN KESTRAN-ADMIN. The program opens its fixed path below /mnt, so
# the test runs in namespaces of its own with a temporary folder over /mnt.
set -u
source "$(dirname "$0")/lib.sh"
private_mnt "$0" "$@"
new_records "$2"
sqlite3 "$records" "INSERT INTO student (Name, Course) VALUES ('Ann', 'Art'), ('Bob', 'Law')" ||
    { echo "cannot add students"; exit 1; }
start_display || exit 1
export XDG_STATE_HOME=$work/state
kept_folder=$XDG_STATE_HOME/kestran

log=$(mktemp -p "$work")
start() {
    # The program ends on its own here; in the sanitized test build its leak check runs then,
    # without tracking glibc's dynamic TLS blocks, which crashes GCC 12's leak checker now and
    # then (as the unit tests' main says).
    ASAN_OPTIONS="intercept_tls_get_addr=0:${ASAN_OPTIONS:-}" \
        LSAN_OPTIONS="suppressions=$(dirname "$0")/lsan.supp:${LSAN_OPTIONS:-}" "$1" >"$log" 2>&1 &
    APP_PID=$!
}
log_in() {
    window Form2
    fill 784 292 clerk
    fill 784 396 Kestrel-Secret-1
    click 704 546 && dismiss Success                # LOG IN
    window Form4 && click 416 604                   # All Student Record
}
# Into the grid, on to the first student's name, and type over it; the cell stays open.
type_name() {
    window Form7
    xdotool key Tab Right
    sleep 0.2
    xdotool type --delay 20 "$1"
    sleep 0.5
}
end_by_signal() {
    kill -TERM "$APP_PID"
    for n in $(seq 1 300); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
    wait "$APP_PID"
    status=$?
    APP_PID=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    grep -q "ending on Terminated" "$log" || fail "no word of the signal on standard error"
}
first_name() { sqlite3 "$records" "SELECT Name FROM student WHERE Course = 'Art'"; }

start "$1"
window Form2 && click 888 546                       # SIGN UP
window Form11
fill 376 380 clerk
fill 376 476 Kestrel-Secret-1
click 276 585 && dismiss "Record Saved"
click 508 585                                       # Back
log_in
type_name Zebulon
grep -q Zebulon "$records" && fail "written before the signal"
end_by_signal
case $(first_name) in
    *Zebulon*) ;;
    *) fail "the typed name is not in the file: $(first_name)" ;;
esac
[ "$(sqlite3 "$records" "SELECT Name FROM student WHERE Course = 'Law'")" = Bob ] || fail "another row changed"
[ -e "$kept_folder" ] && fail "something was kept though everything was written"

# Another copy holds the file from before the signal until after the end.
start "$1"
log_in
type_name Yolanda
lock=$work/lock
mkfifo "$lock"
sqlite3 "$records" <"$lock" &
LOCK_PID=$!
exec 4>"$lock"
echo "BEGIN EXCLUSIVE; INSERT INTO student (Name) VALUES ('lock');" >&4
sleep 0.5
end_by_signal
exec 4>&-
wait "$LOCK_PID"
case $(first_name) in
    *Zebulon*) ;;
    *) fail "the file changed while it was held: $(first_name)" ;;
esac
grep -q "kept in $kept_folder/unsaved-list-" "$log" || fail "no word on standard error of where the change is kept"
grep -q Yolanda "$log" && fail "the typed name went to standard error"
kept=$(ls "$kept_folder"/unsaved-list-*.json 2>/dev/null)
[ -n "$kept" ] || fail "nothing kept in $kept_folder"
[ "$(stat -c %a "$kept")" = 600 ] || fail "the kept file may be read by others: $(stat -c %a "$kept")"
[ "$(stat -c %a "$kept_folder")" = 700 ] || fail "the kept folder may be read by others"
grep -q Yolanda "$kept" || fail "the typed name is not kept"
grep -q "\"$records\"" "$kept" || fail "the kept file does not name its records file"
grep -qi -e Kestrel-Secret -e clerk "$kept" && fail "the kept file holds more than the typed cells"

# The next opening offers it back: Put Back (Enter), then "Cancel" asks, and Enter saves.
start "$1"
log_in
dismiss "Changes Kept"
window Form7
click 648 710                                       # Cancel
dismiss "Unsaved Changes"
window Form4
case $(first_name) in
    *Yolanda*) ;;
    *) fail "the kept name was not saved: $(first_name)" ;;
esac
[ -e "$kept" ] && fail "the kept file stayed after its change was saved"
end_by_signal
echo "1 passed, 0 failed"

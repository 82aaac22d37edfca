#!/usr/bin/env bash
# The real program from an empty users table: sign up with spaces around the user name and the
# password, log in without them, reach the menu, log out, reset the password and log in again
# with it; no password is written to the records file.
# Usage: accounts.sh KESTRAN KESTRAN-SETUP. The program opens its fixed path below /mnt, so the
# test runs in a mount namespace of its own with a temporary folder over /mnt.
set -u
if [ -z "${KESTRAN_E2E_NAMESPACE:-}" ]; then
    exec env KESTRAN_E2E_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'stop_display; umount /mnt 2>/dev/null; rm -rf "$work"' EXIT
mount --bind "$work" /mnt || { echo "cannot put a folder over /mnt"; exit 1; }
"$2" >/dev/null || { echo "the setup program failed"; exit 1; }
records=/mnt/d/Kestranwork/kestran.mdb
start_display || exit 1

log=$(mktemp -p "$work")
"$1" >"$log" 2>&1 &
APP_PID=$!

fail() { echo "$1"; report "$log"; exit 1; }

# Without a window manager a maximized screen keeps its restored size: give it the screen's.
window() {
    wait_for_window "$1" 15 || fail "no window titled $1"
    WIN=$(xdotool search --onlyvisible --name "^$1\$" | head -1)
    xdotool windowsize --sync "$WIN" 1552 880
}
click() { xdotool mousemove --window "$WIN" "$1" "$2" click 1; sleep 0.2; }
# Clicks an entry box and replaces its text.
fill() { click "$1" "$2"; xdotool key ctrl+a BackSpace; xdotool type --delay 20 "$3"; }
# Waits for a message box with that title and dismisses it.
dismiss() {
    wait_for_window "$1" 10 || fail "no box titled $1"
    xdotool key Return
    for n in $(seq 1 50); do window_gone "$1" && return 0; sleep 0.1; done
    fail "the box $1 stayed"
}

window Form2 && click 888 546                       # SIGN UP
window Form11
fill 376 380 "  alice "                            # user name
fill 376 476 " Kestrel-Secret-1  "                  # password
click 276 585 && dismiss "Record Saved"             # SIGN UP
click 508 585                                       # Back
for n in $(seq 1 50); do window_gone Form11 && break; sleep 0.1; done
window_gone Form11 || fail "Back left the sign-up screen up"

window Form2
fill 784 292 alice
fill 784 396 Kestrel-Secret-1
click 704 546 && dismiss Success                    # LOG IN
window Form4 && click 1104 660                      # LOG-OUT

window Form2 && click 688 445                       # Forget Password ?
window Form3
fill 368 356 alice
fill 368 444 Kestrel-Secret-2                        # new password
fill 368 524 Kestrel-Secret-2                        # re-entered
click 292 609 && dismiss Success                    # Submit
click 484 609                                       # Cancel

window Form2
click 704 546
wait_for_window "Login Failed" 10 || fail "the old password still logs in"
xdotool key Return; sleep 0.3
window Form2
fill 784 396 Kestrel-Secret-2
click 704 546 && dismiss Success
window Form4
kill -0 "$APP_PID" || fail "the program ended"

grep -q alice "$records" || fail "no account in the records file"
grep -q " alice" "$records" && fail "the user name was stored with its spaces"
grep -q Kestrel-Secret "$records" && fail "a password is in the records file"
echo "1 passed, 0 failed"

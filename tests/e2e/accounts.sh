#!/usr/bin/env bash
# The real program from an empty users table: sign up with spaces around the user name and the
# password, log in without them, reach the menu, log out (the menu goes, and the password with
# it), reset the password and log in again with it; no password is written to the records file.
# Usage: accounts.sh KESTRAN KESTRAN-ADMIN. The program opens its fixed path below /mnt, so the
# test runs in namespaces of its own with a temporary folder over /mnt.
set -u
source "$(dirname "$0")/lib.sh"
private_mnt "$0" "$@"
new_records "$2"
start_display || exit 1

log=$(mktemp -p "$work")
"$1" >"$log" 2>&1 &
APP_PID=$!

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
for n in $(seq 1 50); do window_gone Form4 && break; sleep 0.1; done
window_gone Form4 || fail "LOG-OUT left the menu up"
window Form2
click 704 546                                       # LOG IN with the password gone
wait_for_window "Input Required" 10 || fail "LOG IN after LOG-OUT did not ask for the password"
xdotool key Return; sleep 0.3

window Form2 && click 688 445                       # Forget Password ?
window Form3
fill 368 356 alice
fill 368 444 Kestrel-Secret-2                        # new password
fill 368 524 Kestrel-Secret-2                        # re-entered
click 292 609 && dismiss Success                    # Submit
click 484 609                                       # Cancel

window Form2
fill 784 396 Kestrel-Secret-1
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

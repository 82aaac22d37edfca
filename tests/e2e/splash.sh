#!/usr/bin/env bash
# The real program starts on a window titled "Form1" and about five seconds later shows one
# titled "Form2", the splash gone; started again, a click on the splash goes on at once.
set -u
source "$(dirname "$0")/lib.sh"
trap stop_display EXIT
start_display || exit 1

log=$(mktemp)
"$1" >"$log" 2>&1 &
APP_PID=$!
wait_for_window Form1 30 || { echo "no window titled Form1"; report "$log"; exit 1; }
started=$(date +%s.%N)
wait_for_window Form2 15 || { echo "no window titled Form2"; exit 1; }
elapsed=$(echo "$(date +%s.%N) - $started" | bc)
window_gone Form1 || { echo "the splash is still there"; exit 1; }
kill -0 "$APP_PID" || { echo "the program ended"; exit 1; }
echo "Form2 after ${elapsed}s"
awk -v e="$elapsed" 'BEGIN { exit !(e > 3 && e < 9) }' || { echo "expected about five seconds"; exit 1; }
kill "$APP_PID"
wait "$APP_PID" 2>/dev/null

"$1" >"$log" 2>&1 &
APP_PID=$!
wait_for_window Form1 30 || { echo "no window titled Form1 the second time"; report "$log"; exit 1; }
splash=$(xdotool search --onlyvisible --name "^Form1\$" | head -1)
xdotool mousemove --window "$splash" 200 200 click 1
wait_for_window Form2 2 || { echo "a click on the splash did not go on to the login screen"; exit 1; }
window_gone Form1 || { echo "the splash is still there after the click"; exit 1; }
echo "2 passed, 0 failed"

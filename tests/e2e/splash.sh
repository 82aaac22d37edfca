#!/usr/bin/env bash
# The real program starts on a window titled "Form1" and about five seconds later shows one
# titled "Form2", the splash gone.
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
echo "1 passed, 0 failed"

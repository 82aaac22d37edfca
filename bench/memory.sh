#!/usr/bin/env bash
# The real program's memory as a user opens every screen once: started under Xvfb on a records
# file holding 1 000 students, driven with xdotool from the splash through sign-up, log-in and
# each menu button in turn (each record screen left with its "Back", as a user does), its resident
# set read from /proc after each screen is up and painted.
# Usage: bench/memory.sh [KESTRAN KESTRAN-ADMIN]   (default: the Release build of bench/run.sh)
set -u
if [ -z "${KESTRAN_MEMORY_NAMESPACE:-}" ]; then
    # The program opens its fixed path below /mnt: a mount namespace of its own puts a temporary
    # folder there.
    exec env KESTRAN_MEMORY_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$top/build-bench/app/kestran}")
admin=$(realpath "${2:-$top/build-bench/tools/kestran-admin}")
source "$top/tests/e2e/lib.sh"
new_records "$admin"
sqlite3 "$records" \
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
     INSERT INTO student (Name, Father_name, Mother_name, Gender, Mobile_no, Email_id, Course, Duration, Address)
     SELECT 'Priya Sharma ' || i, 'Rohan Sharma', 'Meera Sharma', 'Female', '98450' || i,
            'priya.sharma' || i || '@example.in', 'B.Sc. Computer Science', '3', i || ', MG Road, Bengaluru' FROM n"
start_display || exit 1

log="$work/log"
"$program" >"$log" 2>&1 &
APP_PID=$!

rss() { awk '/^VmRSS/ {print $2}' "/proc/$APP_PID/status"; }
peak() { awk '/^VmHWM/ {print $2}' "/proc/$APP_PID/status"; }
before=0
# Notes the resident set once the screen has settled, against the one before it was opened.
note() {
    sleep 1
    local now
    now=$(rss)
    printf '%-34s %8.1f %+9.1f %9.1f\n' "$1" "$(bc <<<"scale=1; $now / 1024")" \
        "$(bc <<<"scale=1; ($now - $before) / 1024")" "$(bc <<<"scale=1; $(peak) / 1024")"
    before=$now
}
# menu X Y SCREEN BACK-X BACK-Y: a menu button, its screen, and that screen's way back.
menu() {
    window Form4 && before=$(rss) && click "$1" "$2"
    window "$3" && note "$3 opened from the menu"
    click "$4" "$5"
}

printf '%-34s %8s %9s %9s\n' "after" "RSS MB" "added MB" "peak MB"
window Form1 && note "Form1 splash"
window Form2 && note "Form2 log-in"
before=$(rss); click 888 546
window Form11 && note "Form11 sign-up"
fill 376 380 alice; fill 376 476 Kestrel-Secret-1
click 276 585 && dismiss "Record Saved" && note "  sign-up saved (hash)"
click 508 585
window Form2 && before=$(rss) && click 688 445
window Form3 && note "Form3 password reset"
click 484 609
window Form2
fill 784 292 alice; fill 784 396 Kestrel-Secret-1
before=$(rss); click 704 546 && dismiss Success
window Form4 && note "Form4 menu (log-in checked a hash)"
menu 416 436 Form5 1280 731
menu 416 524 Form6 496 665
menu 416 604 Form7 648 710
menu 416 688 Form8 632 758
menu 1104 484 Form9 536 518
menu 1104 572 Form10 520 531
window Form4 && before=0 && note "every screen opened once"
kill -0 "$APP_PID" || fail "the program ended"

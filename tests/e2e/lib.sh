# Shared by the end-to-end tests: a private /mnt, a private X display, and waiting for a window by
# its caption.

# private_mnt SCRIPT ARGS...: runs the calling script again in user and mount namespaces of its
# own, where it may put folders over /mnt (the program's fixed path is below it) and /etc/fstab
# without root, and where the machine's settings file (/etc/kestran) is hidden. A machine that forbids such namespaces fails the test, saying so.
private_mnt() {
    if [ -n "${KESTRAN_E2E_NAMESPACE:-}" ]; then
        # The machine's own settings may name the office's records: the tests never see them.
        unset KESTRAN_CONFIG
        if [ -d /etc/kestran ]; then
            mount -t tmpfs tmpfs /etc/kestran || { echo "cannot hide /etc/kestran" >&2; exit 1; }
        fi
        return 0
    fi
    if ! unshare --user --map-root-user --mount true 2>/dev/null; then
        echo "this machine forbids unprivileged user namespaces (unshare --user --map-root-user --mount" \
             "failed): the end-to-end tests need one to put a folder of their own over /mnt" >&2
        exit 1
    fi
    exec env KESTRAN_E2E_NAMESPACE=1 unshare --user --map-root-user --mount --propagation private bash "$@"
}

# new_records KESTRAN-ADMIN: a temporary folder over /mnt (in the namespaces private_mnt made),
# holding a records file the setup made; its path in $records, the folder in $work. Both go,
# with the display, when the test ends.
new_records() {
    work=$(mktemp -d)
    trap 'stop_display; umount /mnt 2>/dev/null; rm -rf "$work"' EXIT
    mount --bind "$work" /mnt || { echo "cannot put a folder over /mnt"; exit 1; }
    "$1" setup --create >/dev/null || { echo "the setup failed"; exit 1; }
    records=/mnt/d/Kestranwork/kestran.mdb
}

start_display() {
    # Xvfb picks a free display itself and writes its number to the file, so that tests running
    # side by side never race for one.
    local numberFile
    numberFile=$(mktemp)
    # -noreset: by default the server resets when its last client (the xdpyinfo below) leaves, and
    # a program connecting during that reset is refused.
    Xvfb -displayfd 3 -noreset -screen 0 1600x900x24 -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
    XVFB_PID=$!
    for n in $(seq 1 100); do
        [ -s "$numberFile" ] && break
        sleep 0.1
    done
    DISPLAY_NUM=$(tr -dc '0-9' <"$numberFile")
    rm -f "$numberFile"
    [ -n "$DISPLAY_NUM" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$DISPLAY_NUM"
    # The real program on a real (virtual) screen, whatever the caller set for the unit tests.
    export QT_QPA_PLATFORM=xcb
    for n in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb did not answer on $DISPLAY" >&2
    return 1
}

stop_display() {
    [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    return 0
}

# wait_for_window CAPTION SECONDS: true once a visible window has exactly that caption.
wait_for_window() {
    local caption=$1 seconds=$2 n
    for n in $(seq 1 $(( seconds * 10 ))); do
        xdotool search --onlyvisible --name "^${caption}\$" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

window_gone() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}

# What the program said and which windows there are, for a failure's report.
report() {
    echo "--- program output:"; cat "$1"
    echo "--- program running: $(kill -0 "$APP_PID" 2>/dev/null && echo yes || echo no)"
    echo "--- windows:"
    for w in $(xdotool search --name . 2>/dev/null); do echo "$w $(xdotool getwindowname "$w")"; done
}

# Driving the program's windows, for a test that started it with its output in $log and its
# process in APP_PID.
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

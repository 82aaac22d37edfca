#!/usr/bin/env bash
# The package installed, upgraded and purged as an administrator does it, in a private copy of
# this machine: an overlay over / (what dpkg and the maintainer scripts write goes into a
# temporary folder), with /mnt, /tmp and /var/lib/kestran of its own, in the mount namespace
# check.sh made. Nothing of the machine itself changes.
#   - A first installation makes the group, /var/lib/kestran (root:kestran 2770), the records
#     file (0660) and backups/, and touches nothing under /mnt; the settings file is a conffile.
#   - With kestran-dbgsym installed, the crash report names the program's functions.
#   - An upgrade keeps the records, the backups and a changed settings file, without a question.
#   - A purge keeps the records and the group.
#   - Records found at /mnt/d/Kestranwork at a first installation stay the ones in use.
# Usage (as root, in a mount namespace of its own): install.sh DEB DBGSYM NEXT_DEB VERSION NEXT
set -u
deb=$1
dbgsym=$2
nextDeb=$3
version=$4
next=$5
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

scratch=$(mktemp -d)
trap 'umount -R "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
# The overlay's own files live on a file system that keeps what overlayfs needs.
mount -t tmpfs tmpfs "$scratch" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }

# new_root NAME: a fresh copy of the machine at $root.
new_root() {
    root=$scratch/$1/root
    mkdir -p "$scratch/$1/upper" "$scratch/$1/work" "$root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$scratch/$1/upper,workdir=$scratch/$1/work" "$root" ||
        { echo "FAIL: cannot make an overlay of /"; exit 1; }
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    for dir in tmp mnt run; do
        mount -t tmpfs tmpfs "$root/$dir"
    done
    cp "$deb" "$root/tmp/kestran.deb"
    cp "$dbgsym" "$root/tmp/kestran-dbgsym.deb"
    cp "$nextDeb" "$root/tmp/kestran-next.deb"
}

# in_root COMMAND...: runs a command in the copy, as root, with no terminal.
in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 "$@" </dev/null
}

# mode_of PATH: "owner:group mode", as stat tells it in the copy.
mode_of() {
    in_root stat -c '%U:%G %a' "$1" 2>&1
}

# crash_report: what the program writes when it crashes, started on the offscreen platform and
# sent SIGSEGV once its first screen is loading (its crash report is ready long before).
crash_report() {
    local log=$root/tmp/crash.log pid
    # What a run before wrote must not be taken for this one's start.
    rm -f "$log"
    chroot "$root" env -i PATH=/usr/bin:/bin HOME=/root QT_QPA_PLATFORM=offscreen \
        QT_LOGGING_RULES='kestran.*.debug=true' kestran </dev/null >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 300); do
        grep -q 'loading Form1' "$log" 2>/dev/null && break
        sleep 0.1
    done
    # chroot and env run the program in their own place: it has their process ID.
    kill -SEGV "$pid"
    wait "$pid" 2>/dev/null
    sed -n '/kestran: stack:/,$p' "$log"
}

new_root first
echo "--- first installation:"
in_root dpkg -i /tmp/kestran.deb || fail "dpkg -i"
in_root dpkg-query -W -f='${Status} ${Version}\n' kestran | grep -qx "install ok installed $version" ||
    fail "kestran $version is not installed"
in_root getent group kestran >/dev/null || fail "no group kestran"
[ "$(mode_of /var/lib/kestran)" = "root:kestran 2770" ] || fail "/var/lib/kestran is $(mode_of /var/lib/kestran)"
[ "$(mode_of /var/lib/kestran/kestran.mdb)" = "root:kestran 660" ] ||
    fail "the records file is $(mode_of /var/lib/kestran/kestran.mdb)"
[ "$(mode_of /var/lib/kestran/backups)" = "root:kestran 2770" ] ||
    fail "the backups' folder is $(mode_of /var/lib/kestran/backups)"
[ -z "$(ls -A "$root/mnt")" ] || fail "the installation made $(ls -A "$root/mnt") under /mnt"
in_root dpkg-query -W -f='${Conffiles}\n' kestran | grep -q '^ /etc/kestran/kestran.conf ' ||
    fail "/etc/kestran/kestran.conf is not a conffile"
# A new installation has no backup yet, which check reports; it finds nothing else wrong.
said=$(in_root kestran-admin check 2>&1) && fail "kestran-admin check passed a records file that has no backup"
problems=$(grep '^PROBLEM' <<<"$said")
[[ "$problems" == "PROBLEM: there is no backup in /var/lib/kestran/backups"* ]] && [ "$(wc -l <<<"$problems")" -eq 1 ] ||
    fail "kestran-admin check on the new records file: $said"

echo "--- the crash report, without and with kestran-dbgsym:"
bare=$(crash_report)
echo "$bare" | head -8
grep -q '^kestran: stack:' <<<"$bare" || fail "no crash report"
! grep -q 'kestran(main+0x' <<<"$bare" || fail "the stripped program names its functions without kestran-dbgsym"
in_root dpkg -i /tmp/kestran-dbgsym.deb >/dev/null || fail "dpkg -i kestran-dbgsym"
# The signal comes from outside at any moment: on a loaded machine it may find the program deep
# in Qt's start, more frames down than the report keeps, or in another of its threads. A name
# seen in one of a few reports shows the symbols are found.
for _ in 1 2 3; do
    named=$(crash_report)
    grep -q 'kestran(main+0x' <<<"$named" && break
done
echo "$named" | head -8
grep -q 'kestran(main+0x' <<<"$named" || fail "the crash report names no function with kestran-dbgsym installed"
in_root dpkg -r kestran-dbgsym >/dev/null || fail "dpkg -r kestran-dbgsym"

echo "--- upgrade to $next over records, a backup and a changed settings file:"
in_root sqlite3 /var/lib/kestran/kestran.mdb "INSERT INTO student(Name) VALUES('Ada Lovelace')" ||
    fail "cannot add a student"
in_root kestran-admin backup >/dev/null || fail "kestran-admin backup"
backups=$(in_root ls /var/lib/kestran/backups)
[ -n "$backups" ] || fail "no backup was made"
# As a records file made by a version before the look-up's indexes has it.
in_root sqlite3 /var/lib/kestran/kestran.mdb "DROP INDEX student_name_key" || fail "cannot drop an index"
echo "# Changed by the office." >>"$root/etc/kestran/kestran.conf"
settings=$(cat "$root/etc/kestran/kestran.conf")
in_root dpkg -i /tmp/kestran-next.deb || fail "dpkg -i of $next (a question about the settings file fails it)"
in_root dpkg-query -W -f='${Version}\n' kestran | grep -qx "$next" || fail "kestran $next is not installed"
[ "$(in_root sqlite3 /var/lib/kestran/kestran.mdb "SELECT Name FROM student")" = "Ada Lovelace" ] ||
    fail "the upgrade lost the records"
[ "$(in_root ls /var/lib/kestran/backups)" = "$backups" ] || fail "the upgrade changed the backups"
[ "$(in_root sqlite3 /var/lib/kestran/kestran.mdb "SELECT count(*) FROM sqlite_master WHERE name = 'student_name_key'")" = 1 ] ||
    fail "the upgrade did not bring the records file up to date"
[ "$(cat "$root/etc/kestran/kestran.conf")" = "$settings" ] || fail "the upgrade changed the settings file"
[ -z "$(ls "$root/etc/kestran")" ] || [ "$(ls "$root/etc/kestran")" = kestran.conf ] ||
    fail "the upgrade left $(ls "$root/etc/kestran") in /etc/kestran"

echo "--- purge:"
in_root dpkg --purge kestran || fail "dpkg --purge"
[ "$(in_root sqlite3 /var/lib/kestran/kestran.mdb "SELECT Name FROM student")" = "Ada Lovelace" ] ||
    fail "the purge took the records"
[ "$(in_root ls /var/lib/kestran/backups)" = "$backups" ] || fail "the purge took the backups"
in_root getent group kestran >/dev/null || fail "the purge took the group"
[ ! -e "$root/etc/kestran/kestran.conf" ] || fail "the purge left the settings file"
cp "$root/var/lib/kestran/kestran.mdb" "$scratch/records.mdb"

new_root earlier
echo "--- first installation over records at /mnt/d/Kestranwork:"
mkdir -p "$root/mnt/d/Kestranwork"
cp "$scratch/records.mdb" "$root/mnt/d/Kestranwork/kestran.mdb"
in_root dpkg -i /tmp/kestran.deb >"$scratch/said" 2>&1 || { cat "$scratch/said"; fail "dpkg -i"; }
cat "$scratch/said"
grep -q "kestran: the records file /mnt/d/Kestranwork/kestran.mdb was found and stays the records in use" \
    "$scratch/said" || fail "the installation does not say that the records found stay in use"
grep -qx "file=/mnt/d/Kestranwork/kestran.mdb" "$root/etc/kestran/kestran.conf" ||
    fail "the settings do not name the records found"
[ ! -e "$root/var/lib/kestran/kestran.mdb" ] || fail "a second records file was made in /var/lib/kestran"
[ "$(cd "$root/mnt" && find . | sort | tr '\n' ' ')" = ". ./d ./d/Kestranwork ./d/Kestranwork/kestran.mdb " ] ||
    fail "the installation changed what is under /mnt"
in_root kestran-admin check | grep -q "/mnt/d/Kestranwork/kestran.mdb" || fail "the tool does not use the records found"

[ "$failures" -eq 0 ] || exit 1
echo "installation, upgrade and purge: passed"

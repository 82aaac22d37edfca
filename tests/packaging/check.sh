#!/usr/bin/env bash
# The Debian package as cpack makes it from a Release build: the files it holds and nothing else,
# its settings file a conffile, its dependencies found from the shared libraries, what lintian
# and hardening-check say of it (no error, no warning, every protection), manual pages, the
# tool's bash completion, a menu entry that desktop-file-validate passes, metainfo that
# appstreamcli validate passes, and one version everywhere. As root it then installs the package
# in a private copy of this machine, upgrades and purges it (install.sh).
#
# The Release build is KESTRAN_PACKAGE_BUILD when set (the test command points it at the run
# command's build, so that no second one is made); otherwise a build of its own beside this one.
# Usage: check.sh SOURCE_DIR BUILD_DIR VERSION APP_ID "ICON SIZES"
set -u
source=$1
build=$2
version=$3
id=$4
sizes=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

release=${KESTRAN_PACKAGE_BUILD:-}
if [ -z "$release" ]; then
    release=$build/package-release
    echo "--- a Release build of its own in $release"
    launcher=$(command -v ccache || true)
    { cmake -S "$source" -B "$release" -DCMAKE_BUILD_TYPE=Release -DKESTRAN_TESTS=OFF \
          -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null &&
          cmake --build "$release" -j"$(nproc)" >"$work/build.log" 2>&1; } ||
        { tail -50 "$work/build.log"; echo "FAIL: the Release build"; exit 1; }
fi
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$release/CMakeCache.txt" ||
    { echo "FAIL: $release is not a Release build"; exit 1; }

cpack --config "$release/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/out/kestran_${version}_$arch.deb
dbgsym=$work/out/kestran-dbgsym_${version}_$arch.ddeb
[ -f "$deb" ] && [ -f "$dbgsym" ] || { ls "$work/out"; echo "FAIL: no $deb and $dbgsym"; exit 1; }

expected=(
    ./etc/kestran/kestran.conf
    ./usr/bin/kestran
    ./usr/bin/kestran-admin
    "./usr/share/applications/$id.desktop"
    "./usr/share/metainfo/$id.metainfo.xml"
    "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    ./usr/share/bash-completion/completions/kestran-admin
    ./usr/share/doc/kestran/changelog.Debian.gz
    ./usr/share/doc/kestran/copyright
    ./usr/share/lintian/overrides/kestran
    ./usr/share/man/man1/kestran.1.gz
    ./usr/share/man/man8/kestran-admin.8.gz
)
for size in $sizes; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than these"
echo "--- files:"
cat "$work/files"
echo "--- kestran-dbgsym:"
dpkg-deb --fsys-tarfile "$dbgsym" | tar -t | grep -v '/$' | tee "$work/dbgfiles"
[ "$(grep -c '^\./usr/lib/debug/\.build-id/../.*\.debug$' "$work/dbgfiles")" -eq 2 ] ||
    fail "kestran-dbgsym does not hold the debug information of both programs"

depends=$(dpkg-deb -f "$deb" Depends)
echo "--- Depends: $depends"
for lib in libqt6widgets6 libsqlite3-0 libsodium23 libinih1 libminizip1 zlib1g fonts-urw-base35 adduser; do
    [[ $depends == *"$lib"* ]] || fail "Depends does not name $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "kestran (= $version)" ] || fail "kestran-dbgsym is not for kestran $version"

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] && sh -n "$work/control/postinst" || fail "no working postinst"
grep -q '^group=kestran$' "$work/control/postinst" &&
    grep -q 'kestran-admin setup --create --group "$group"' "$work/control/postinst" ||
    fail "the postinst does not make the records file for the group"
[ "$(cat "$work/control/conffiles")" = /etc/kestran/kestran.conf ] || fail "the settings file is not a conffile"
settings=$work/root/etc/kestran/kestran.conf
grep -qx 'file=/var/lib/kestran/kestran.mdb' "$settings" || fail "the settings file does not name /var/lib/kestran"
KESTRAN_CONFIG=$settings "$work/root/usr/bin/kestran-admin" setup --help | grep -q '/var/lib/kestran/kestran.mdb' ||
    fail "the packaged tool does not follow the packaged settings"

copyright=$work/root/usr/share/doc/kestran/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
# The licence's text, from its first sentence on, line by line.
sed -n '/^Permission/,$p' "$source/LICENSE" | while IFS= read -r line; do
    [ -z "$line" ] || grep -qF -- " $line" "$copyright" || { echo "FAIL: the package's licence lacks: $line"; break; }
done | grep FAIL && failures=$((failures + 1))
grep -q "^Copyright: 2026 The kestran developers$" "$copyright" || fail "the copyright file lacks the holder"
grep -q "CLI11" "$copyright" || fail "the package's licence does not name CLI11, which kestran-admin contains"
zcat "$work/root/usr/share/doc/kestran/changelog.Debian.gz" | head -1 | grep -q "^kestran ($version) " ||
    fail "the changelog's latest entry is not $version"

echo "--- lintian --pedantic (kestran, kestran-dbgsym):"
# lintian takes a package by its ending.
cp "$dbgsym" "$work/kestran-dbgsym.deb"
lintian --pedantic --display-info --fail-on error,warning "$deb" "$work/kestran-dbgsym.deb" ||
    fail "lintian found errors or warnings"

echo "--- hardening-check:"
# Two lines cannot say "yes" on every Debian, and each is then proved another way:
# - Stack clash protection: hardening-check looks for the probing loop of a frame larger than a
#   few pages; a program without such a frame shows "unknown". The single probes of smaller
#   frames (a page taken off the stack, then touched) show the protection is compiled in.
# - Control flow integrity: the linker marks a program IBT and SHSTK only when every object
#   linked is, and Debian 12's glibc start files (Scrt1.o, crti.o, crtn.o) are not, so no
#   program built there has the mark (/usr/bin/ls neither). Where they are, "yes" is required;
#   where not, the program's own functions have to begin with endbr64 (-fcf-protection).
startFiles=$(gcc -print-file-name=Scrt1.o)
for program in kestran kestran-admin; do
    binary=$work/root/usr/bin/$program
    hardening-check "$binary" | tee "$work/hardening"
    while IFS= read -r line; do
        case $line in
            *:) ;;
            *": yes"*) ;;
            " Stack clash protection: unknown, no -fstack-clash-protection instructions found")
                objdump -d -M intel --no-show-raw-insn "$binary" |
                    grep -A1 'sub    rsp,0x1000$' | grep -q 'or     QWORD PTR \[rsp\],0x0$' ||
                    fail "$program has no stack clash probes"
                echo "   (stack clash probes found in the disassembly)" ;;
            " Control flow integrity: no, not found!")
                if readelf -n "$startFiles" | grep -q 'x86 feature: IBT, SHSTK'; then
                    fail "$program lacks control flow protection although the start files have it"
                elif [ "$(objdump -d --no-show-raw-insn "$binary" | grep -c 'endbr64')" -lt 100 ]; then
                    fail "$program's functions do not begin with endbr64: not built with -fcf-protection"
                else
                    echo "   (the start files $startFiles lack the IBT and SHSTK marks; the program's functions begin with endbr64)"
                fi ;;
            *) fail "hardening-check: $program:$line" ;;
        esac
    done <"$work/hardening"
done

echo "--- manual pages:"
for page in man1/kestran.1.gz man8/kestran-admin.8.gz; do
    MANWIDTH=80 man -l "$work/root/usr/share/man/$page" 2>"$work/man.err" >"$work/man.txt" ||
        fail "man cannot show $page"
    [ -s "$work/man.err" ] && { cat "$work/man.err"; fail "man warns of $page"; }
    grep -q "KESTRAN_CONFIG" "$work/man.txt" || fail "$page does not tell of KESTRAN_CONFIG"
done
MANWIDTH=80 man -l "$work/root/usr/share/man/man8/kestran-admin.8.gz" 2>/dev/null >"$work/admin.txt"
grep -q "kestran-admin bin restore" "$work/admin.txt" || fail "kestran-admin(8) lacks the commands' own help"
for option in --dry-run --yes --json -V; do
    grep -q -- "$option" "$work/admin.txt" || fail "kestran-admin(8) does not tell of $option"
done
head -3 "$work/man.txt"

echo "--- bash completion:"
# What the completion offers after the words given; the last word is the one being completed.
offers() {
    bash -c 'source /usr/share/bash-completion/bash_completion && source "$1" && shift &&
             COMP_WORDS=("$@") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && COMP_LINE="$*" && COMP_POINT=${#COMP_LINE} &&
             _kestran_admin; ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
        _ "$work/root/usr/share/bash-completion/completions/kestran-admin" kestran-admin "$@"
}
while IFS='|' read -r words expected; do
    # shellcheck disable=SC2086 # the words are split on purpose
    got=$(offers $words "")
    [ "$got" = "$expected" ] || fail "completing \"kestran-admin $words\" offers \"$got\", not \"$expected\""
done <<'EOF'
|backup bin check erase export history import migrate purge restore setup undo 
bin|list restore 
bin restore|student teacher 
bin restore student|
export|students teachers 
erase|student teacher 
history --table|Teacher student users 
--records x.mdb|backup bin check erase export history import migrate purge restore setup undo 
EOF
while IFS='|' read -r words expected; do
    # shellcheck disable=SC2086 # the words are split on purpose
    got=$(offers $words)
    [ "$got" = "$expected" ] || fail "completing \"kestran-admin $words\" offers \"$got\", not \"$expected\""
done <<'EOF'
setup --|--create --group --help --records 
check --|--help --json --records 
restore --|--dry-run --help --records --yes 
migrate --|--dry-run --help --records --replace --yes 
bin list --|--help --json --records 
-|--help --records --version -V 
EOF
got=$(offers import students in.csv --)
[ "$got" = "--allow-duplicates --delimiter --dry-run --help --records " ] ||
    fail "completing \"import students in.csv --\" offers \"$got\""
got=$(offers import students --delimiter "")
[ "$got" = "',' ';' tab " ] || fail "completing \"import students --delimiter\" offers \"$got\""

[ "$("$work/root/usr/bin/kestran-admin" --version)" = "kestran-admin ${version%-*}" ] ||
    fail "the packaged tool's --version is not ${version%-*}"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/kestran" --version)" = "kestran ${version%-*}" ] ||
    fail "the packaged program's --version is not ${version%-*}"

desktop=$work/root/usr/share/applications/$id.desktop
echo "--- desktop-file-validate:"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Icon=$id" "$desktop" || fail "the menu entry names another icon"
grep -qx "Exec=kestran" "$desktop" || fail "the menu entry starts something else"

metainfo=$work/root/usr/share/metainfo/$id.metainfo.xml
echo "--- appstreamcli validate:"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"${version%-*}\"" "$metainfo" || fail "the metainfo's release is not ${version%-*}"

if [ "$(id -u)" -eq 0 ]; then
    echo "--- installation, upgrade and purge in a private copy of this machine:"
    # The next revision of the same package: what an upgrade installs over it.
    dpkg-deb -R "$deb" "$work/next"
    next=${version%-*}-$((${version##*-} + 1))
    sed -i "s/^Version: .*/Version: $next/" "$work/next/DEBIAN/control"
    dpkg-deb -b "$work/next" "$work/kestran_next.deb" >/dev/null
    unshare --mount --propagation private -- \
        bash "$(dirname "$0")/install.sh" "$deb" "$dbgsym" "$work/kestran_next.deb" "$version" "$next" ||
        fail "the installation, upgrade or purge"
else
    echo "--- installation, upgrade and purge: skipped, they need root (the test command runs them as root under CI)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"

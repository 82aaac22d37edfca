#!/usr/bin/env bash
# The Debian package as cpack makes it from this build: the files it holds and nothing else, its
# dependencies found from the shared libraries, a menu entry that desktop-file-validate passes,
# metainfo that appstreamcli validate passes, and one version everywhere.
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

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$work/out/kestran_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$work/out"; echo "FAIL: no $deb"; exit 1; }

expected=(
    ./usr/bin/kestran
    ./usr/bin/kestran-admin
    "./usr/share/applications/$id.desktop"
    "./usr/share/metainfo/$id.metainfo.xml"
    "./usr/share/icons/hicolor/scalable/apps/$id.svg"
    ./usr/share/doc/kestran/copyright
)
for size in $sizes; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than these"
echo "--- files:"
cat "$work/files"

depends=$(dpkg-deb -f "$deb" Depends)
echo "--- Depends: $depends"
for lib in libqt6widgets6 libsqlite3-0 libsodium23 fonts-urw-base35; do
    [[ $depends == *"$lib"* ]] || fail "Depends does not name $lib"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"

dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] && sh -n "$work/control/postinst" || fail "no working postinst"
grep -q '^group=kestran$' "$work/control/postinst" &&
    grep -q 'kestran-admin setup --create --group "$group"' "$work/control/postinst" ||
    fail "the postinst does not make the records file for the group"

copyright=$work/root/usr/share/doc/kestran/copyright
while IFS= read -r line; do
    [ -z "$line" ] || grep -qF -- "$line" "$copyright" || { fail "the package's licence lacks: $line"; break; }
done <"$source/LICENSE"
grep -q "CLI11" "$copyright" || fail "the package's licence does not name CLI11, which kestran-admin contains"

desktop=$work/root/usr/share/applications/$id.desktop
echo "--- desktop-file-validate:"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx "Icon=$id" "$desktop" || fail "the menu entry names another icon"
grep -qx "Exec=kestran" "$desktop" || fail "the menu entry starts something else"

metainfo=$work/root/usr/share/metainfo/$id.metainfo.xml
echo "--- appstreamcli validate:"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

[ "$("$work/root/usr/bin/kestran-admin" --version)" = "kestran-admin $version" ] ||
    fail "the packaged tool's --version is not $version"

[ "$failures" -eq 0 ] || exit 1
echo "1 passed, 0 failed"

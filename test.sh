#!/usr/bin/env bash
# Checks the formatting; runs the README's run command from a fresh copy of the tree (its Release
# build, with warnings as errors, is the release check); builds everything with AddressSanitizer
# and UndefinedBehaviorSanitizer and with warnings as errors, and runs every test. Under CI
# (CI=true, or KESTRAN_TIDY=1) it also runs clang-tidy over the tree; under CI as root it runs the
# run command and the tests once more as an ordinary user.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
# ccache, where the machine has it, keeps rebuilds short; the build does not need it.
launcher=$(command -v ccache || true)
install_deps test

scripts/format.sh

# The run command as a new user meets it: a copy of the tree as a clone would have it (with what
# is not committed yet), in a folder that keeps its build between runs; CI's is fresh anyway.
copy=$PWD/build-fresh/kestran
mkdir -p "$copy"
# A run as the ordinary user (below) left the copy that user's: it is this account's again.
[ "$(id -u)" -eq 0 ] && chown -R root: "$copy"
find "$copy" -mindepth 1 -maxdepth 1 ! -name build-run -exec rm -rf {} +
git ls-files -z --cached --others --exclude-standard | tar --null -T - --ignore-failed-read -cf - | tar -xf - -C "$copy"
CXXFLAGS=-Werror tests/e2e/run_command.sh "$copy"
cmake -S . -B build-test -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_BUILD_TYPE=Debug -DKESTRAN_SANITIZE=ON -DKESTRAN_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
if [ "${CI:-}" = "true" ] || [ "${KESTRAN_TIDY:-}" = "1" ]; then
    scripts/tidy.sh build-test
fi
cd build-test
# The packaging test packs the run command's Release build above rather than making another.
export KESTRAN_PACKAGE_BUILD=$copy/build-run
ctest --output-on-failure --timeout 600 "$@"

# A contributor without root runs the tests in a build folder of their own: under CI, root runs
# them once more so, over the same build, as the ordinary user nobody. The sources stay root's.
if [ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ]; then
    user=nobody
    echo "again, as the ordinary user $user:"
    # The user has to reach the tree: a folder above it that others may not pass is opened to them.
    path=
    IFS=/ read -ra parts <<<"${PWD#/}"
    for part in "${parts[@]}"; do
        path=$path/$part
        runuser -u "$user" -- test -x "$path" || { echo "letting others pass through $path"; chmod o+x "$path"; }
    done
    chown -R "$user" . "$copy"
    home=$(mktemp -d)
    chown "$user" "$home"
    trap 'rm -rf "$home"' EXIT
    runuser -u "$user" -- env -u XDG_RUNTIME_DIR HOME="$home" ctest --output-on-failure --timeout 600 "$@"
    runuser -u "$user" -- env -u XDG_RUNTIME_DIR HOME="$home" CXXFLAGS=-Werror ../tests/e2e/run_command.sh "$copy"
fi

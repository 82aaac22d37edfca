#!/usr/bin/env bash
# Checks the formatting, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and with warnings as errors, and runs every test. Under CI (CI=true, or KESTRAN_TIDY=1) it also
# runs clang-tidy over the tree.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
# ccache, where the machine has it, keeps rebuilds short; the build does not need it.
launcher=$(command -v ccache || true)
install_deps test

scripts/format.sh
cmake -S . -B build-test -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_BUILD_TYPE=Debug -DKESTRAN_SANITIZE=ON -DKESTRAN_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
if [ "${CI:-}" = "true" ] || [ "${KESTRAN_TIDY:-}" = "1" ]; then
    scripts/tidy.sh build-test
fi
cd build-test
ctest --output-on-failure --timeout 600 "$@"

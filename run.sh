#!/usr/bin/env bash
# Builds the program and starts it on its records file, making that file on the first start on
# this machine (scripts/start.sh).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
# ccache, where the machine has it, keeps rebuilds short; the build does not need it.
launcher=$(command -v ccache || true)
install_deps build

cmake -S . -B build-run -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_BUILD_TYPE=Release -DKESTRAN_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)"

# The program never creates its records file; the setup does, on the first start only.
exec scripts/start.sh ./build-run/app/kestran ./build-run/tools/kestran-admin

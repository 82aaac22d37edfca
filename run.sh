#!/usr/bin/env bash
# Builds the program and starts it on its records file, making that file first if it is missing.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
# ccache, where the machine has it, keeps rebuilds short; the build does not need it.
launcher=$(command -v ccache || true)
install_deps build

cmake -S . -B build-run -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_BUILD_TYPE=Release -DKESTRAN_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)"

# The program never creates its records file; the setup does, when it is missing.
./build-run/tools/kestran-admin setup --create
exec ./build-run/kestran

#!/usr/bin/env bash
# Builds the benchmarks as released (no tests) and runs them one after the other; arguments go to
# Google Benchmark, for each.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
install_deps bench

cmake -S . -B build-bench -DKESTRAN_BENCH=ON -DKESTRAN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j"$(nproc)" --target studentlist_bench actions_bench backup_bench upkeep_bench history_bench \
    screens_bench kestran kestran-admin
./build-bench/bench/studentlist_bench "$@"
./build-bench/bench/actions_bench "$@"
./build-bench/bench/backup_bench "$@"
./build-bench/bench/upkeep_bench "$@"
./build-bench/bench/history_bench "$@"
exec ./build-bench/bench/screens_bench "$@"
